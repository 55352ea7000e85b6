#pragma once
// The library's application object: routes exceptions that escape screen events to one handler,
// drops the silent abort, and owns library-wide objects until it goes.
// Thread contract: main (GUI) thread only.

#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

class QWidget;

namespace app {

class Application {
public:
    using ExceptionHandler = std::function<void(const std::exception&)>;

    // The first application created becomes the current one (see current()).
    Application();
    ~Application();  // frees the owned objects that are still alive, newest first
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The application that guarded connections use; null when none exists.
    static Application* current();
    static void setCurrent(Application* application);

    void setExceptionHandler(ExceptionHandler handler) { handler_ = std::move(handler); }
    const ExceptionHandler& exceptionHandler() const { return handler_; }

    // Reports an exception: to the handler when one is installed, otherwise in a plain message box.
    // EAbort is dropped. Never throws.
    void handleException(const std::exception& e);

    // Runs fn; whatever it throws ends here (see handleException). Returns false when fn threw.
    bool run(const std::function<void()>& fn);

    // Keeps obj until the application goes (or until obj is deleted elsewhere).
    template <class T>
    T* own(T* obj) {
        owned_.emplace_back(obj);
        return obj;
    }

    // The runtime's default report: a critical message box with the message (a final '.' added).
    static void showException(const std::exception& e);

private:
    ExceptionHandler handler_;
    std::vector<QPointer<QObject>> owned_;
};

// Runs fn through the current application's guard; with no application the default report is used.
bool guarded(const std::function<void()>& fn);

// Connects a signal to a functor that runs through guarded(): no exception ever leaves the slot.
// The functor receives the signal's arguments it asks for, as with QObject::connect.
template <class Sender, class Signal, class Functor>
requires(!std::is_member_function_pointer_v<Functor>) QMetaObject::Connection
    connectGuarded(const Sender* sender, Signal signal, const QObject* context, Functor fn) {
    return QObject::connect(sender, signal, context, [fn = std::move(fn)](auto&&... args) mutable {
        guarded([&] {
            if constexpr (std::is_invocable_v<Functor&, decltype(args)...>) {
                fn(std::forward<decltype(args)>(args)...);
            } else {
                fn();
            }
        });
    });
}

// The same for a member function of the receiver: connectGuarded(B_Sair, &QPushButton::clicked, this,
// &TF_X::B_SairClick).
template <class Sender, class Signal, class Receiver, class Slot>
requires std::is_member_function_pointer_v<Slot> QMetaObject::Connection connectGuarded(const Sender* sender,
                                                                                        Signal signal,
                                                                                        Receiver* receiver,
                                                                                        Slot slot) {
    return connectGuarded(sender, signal, receiver, [receiver, slot](auto&&... args) {
        if constexpr (std::is_invocable_v<Slot, Receiver*, decltype(args)...>) {
            std::invoke(slot, receiver, std::forward<decltype(args)>(args)...);
        } else {
            std::invoke(slot, receiver);
        }
    });
}

}  // namespace app
