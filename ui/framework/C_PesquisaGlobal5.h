#pragma once
// TF_PesquisaGlobal5: the later predicate lookup. Beyond TF_PesquisaGlobal2 it orders by an initial
// field, keeps a ROWID column out of sight (it can still be returned) and accepts a search that
// finds exactly one row. One instance lives as long as the library.
// Thread contract: main thread only.

#include "ui/framework/C_PesquisaGlobal2.h"

namespace ui {

class TF_PesquisaGlobal5 : public TF_PesquisaPredicado {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal5() override;

    QPushButton* B_Localiza = nullptr;

    // The chosen row's field ResultField (1-based, in the statement's select list, ROWID counted);
    // Null on cancel or on an accepted empty result. OrderField orders the rows at first.
    rtl::Variant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                      const QString& OrderField);

    void B_LocalizaClick();
    void Word_SearchChange();
    void QueryAfterOpen();
    void FormShow() override;

protected:
    void search() override { B_LocalizaClick(); }
    void queryOpened() override { QueryAfterOpen(); }

private:
    bool wordSearchStyle_ = false;  // the form's tag
};

}  // namespace ui
