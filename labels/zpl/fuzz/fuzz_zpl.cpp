// libFuzzer target: the ZPL renderer on arbitrary bytes. Any outcome but labels, warnings and errors
// (a crash, a sanitizer report, a hang) is a finding.
//
// Build: cmake -DZEPRA_BUILD_FUZZ=ON with clang; run: fuzz_zpl -dict=labels/zpl/fuzz/zpl.dict labels/zpl/fuzz/seeds

#include "labels/zpl/zpl.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: libFuzzer leaves through exit(), where a static application would be torn down after
    // Qt's own thread storage and crash in its destructor.
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Small labels keep each run fast; the limits themselves are what is under test.
    zpl::RenderOptions options;
    options.dpmm = 8;
    options.limits.maxSideDots = 1200;
    options.limits.maxAreaDots = 1200 * 1200;
    options.limits.maxLabels = 8;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const zpl::RenderResult r = zpl::render(bytes, options);
    for (const zpl::Label& l : r.labels) {
        if (l.image.isNull()) std::abort();
    }
    return 0;
}
