#pragma once
// A table model over a db::Query for the lookup grids. Rows arrive as the view asks for them
// (canFetchMore/fetchMore page through the query's fetched rows), so a lookup over a large table
// shows its first screenful without reading the rest. Columns are the query's fields in order, or
// a binding of grid columns to fields (unbound columns stay empty). One column may show the
// field's 1/0 value as a check box; ticking stores 1/0 in the query's local cache only.
//
// The model never opens or closes the query: the owner calls refresh() after every open or close.
// attachView() keeps the view's current row and the query's current record the same.
// Thread contract: main thread only.

#include "platform/core/variant.h"
#include "platform/db/db.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <functional>
#include <vector>

class QTableView;

namespace ui {

class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryModel(db::Query& query, QObject* parent = nullptr);
    ~QueryModel() override;

    db::Query& query() const { return query_; }

    // Re-reads the query's shape and fetched rows (call after open and close).
    void refresh();
    // Tells the view about rows the query fetched on its own (a walk past the fetched rows).
    void syncFetched();

    // Repaints one query row / every row after edits in the query's local cache.
    void refreshRow(int queryRowIndex);
    void refreshAll();

    // Grid column i shows field binding[i] (-1: nothing). An empty binding shows every field in order.
    void setColumnBinding(std::vector<int> binding);
    int fieldOfColumn(int column) const;
    int columnOfField(int field) const;

    // The grid column whose field's value 1/0 is shown as a check box (-1: none).
    void setCheckColumn(int column);
    int checkColumn() const { return checkColumn_; }

    // Header texts per grid column override the field names (an empty entry keeps the field name).
    void setHeaderOverride(int column, const QString& text);

    // Extra roles per cell (text colour of a row, for instance), given the query row and the grid
    // column; an invalid QVariant means "default".
    using RoleProvider = std::function<QVariant(int row, int column, int role)>;
    void setRoleProvider(RoleProvider provider) { roleProvider_ = std::move(provider); }

    // Display text of a value by field kind: dates in the short date format, numbers in general form.
    static QString displayText(const rtl::Variant& v, db::FieldType kind);

    // Keeps view and query on the same row in both directions.
    void attachView(QTableView* view);
    // Moves the view's current row to the query's current record.
    void syncViewToQuery();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Orders the rows by a column in the grid only (every row is read first); column -1 restores
    // the query's order. The query's current record stays current.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Query row shown at a grid row and back (the same without a grid order).
    int queryRow(int viewRow) const;
    int viewRow(int queryRow) const;

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Rows asked of the query per fetch.
    static constexpr int kFetchBatch = 256;

private:
    void onCurrentChanged(const QModelIndex& current);

    db::Query& query_;
    std::vector<int> binding_;
    std::vector<QString> headerOverride_;
    std::vector<QString> fieldNames_;
    std::vector<db::FieldType> fieldKinds_;
    int rows_ = 0;
    std::vector<int> order_;    // grid row -> query row; empty: the query's order
    std::vector<int> inverse_;  // query row -> grid row
    int checkColumn_ = -1;
    bool syncing_ = false;
    RoleProvider roleProvider_;
    QPointer<QTableView> view_;
};

}  // namespace ui
