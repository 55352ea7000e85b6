#include "ui/framework/query_model.h"

#include "platform/core/sysutils.h"
#include "ui/framework/guard.h"

#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>

namespace ui {

QueryModel::QueryModel(db::Query& query, QObject* parent) : QAbstractTableModel(parent), query_(query) {}

QueryModel::~QueryModel() = default;

void QueryModel::refresh() {
    beginResetModel();
    fieldNames_.clear();
    fieldKinds_.clear();
    order_.clear();
    inverse_.clear();
    rows_ = 0;
    if (query_.active()) {
        const int n = query_.fieldCount();
        for (int i = 0; i < n; ++i) {
            db::Field& f = query_.field(i);
            fieldNames_.push_back(f.fieldName());
            fieldKinds_.push_back(f.dataType());
        }
        rows_ = query_.fetchedCount();
    }
    endResetModel();
    syncViewToQuery();
}

void QueryModel::syncFetched() {
    if (!query_.active()) {
        return;
    }
    const int fetched = query_.fetchedCount();
    if (fetched > rows_) {
        beginInsertRows({}, rows_, fetched - 1);
        rows_ = fetched;
        endInsertRows();
    }
}

void QueryModel::refreshRow(int queryRowIndex) {
    syncFetched();
    const int row = viewRow(queryRowIndex);
    if (row >= 0 && row < rows_ && columnCount() > 0) {
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
}

void QueryModel::refreshAll() {
    syncFetched();
    if (rows_ > 0 && columnCount() > 0) {
        emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
    }
    syncViewToQuery();
}

void QueryModel::setColumnBinding(std::vector<int> binding) {
    beginResetModel();
    binding_ = std::move(binding);
    endResetModel();
}

int QueryModel::fieldOfColumn(int column) const {
    if (column < 0) {
        return -1;
    }
    int field = column;
    if (!binding_.empty()) {
        field = column < static_cast<int>(binding_.size()) ? binding_[static_cast<size_t>(column)] : -1;
    }
    return field < static_cast<int>(fieldNames_.size()) ? field : -1;
}

int QueryModel::columnOfField(int field) const {
    if (binding_.empty()) {
        return field < static_cast<int>(fieldNames_.size()) ? field : -1;
    }
    for (size_t c = 0; c < binding_.size(); ++c) {
        if (binding_[c] == field) {
            return static_cast<int>(c);
        }
    }
    return -1;
}

void QueryModel::setCheckColumn(int column) {
    checkColumn_ = column;
    if (rowCount() > 0 && column >= 0 && column < columnCount()) {
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
    }
}

void QueryModel::setHeaderOverride(int column, const QString& text) {
    if (column < 0) {
        return;
    }
    if (static_cast<int>(headerOverride_.size()) <= column) {
        headerOverride_.resize(static_cast<size_t>(column) + 1);
    }
    headerOverride_[static_cast<size_t>(column)] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString QueryModel::displayText(const rtl::Variant& v, db::FieldType kind) {
    switch (v.type()) {
    case rtl::VarType::Empty:
    case rtl::VarType::Null:
        return {};
    case rtl::VarType::DateTime:
        return kind == db::ftDate ? rtl::DateToStr(v.toDateTime()) : rtl::DateTimeToStr(v.toDateTime());
    case rtl::VarType::Double:
        return rtl::FloatToStr(v.toDouble());
    default:
        break;
    }
    if (kind == db::ftDate) {
        return rtl::DateToStr(v.toDateTime());
    }
    if (kind == db::ftDateTime) {
        return rtl::DateTimeToStr(v.toDateTime());
    }
    if (kind == db::ftFloat || kind == db::ftCurrency || kind == db::ftBCD) {
        return rtl::FloatToStr(v.toDouble());
    }
    return rtl::VarToStr(v);
}

int QueryModel::queryRow(int viewRow) const {
    if (order_.empty() || viewRow < 0 || viewRow >= static_cast<int>(order_.size())) {
        return viewRow;
    }
    return order_[static_cast<size_t>(viewRow)];
}

int QueryModel::viewRow(int queryRow) const {
    if (inverse_.empty() || queryRow < 0 || queryRow >= static_cast<int>(inverse_.size())) {
        return queryRow;
    }
    return inverse_[static_cast<size_t>(queryRow)];
}

namespace {

// Grid order of two values: nulls first, numbers and dates by value, text by the user's collation.
bool lessThan(const rtl::Variant& a, const rtl::Variant& b) {
    const bool an = a.isNull() || a.isEmpty();
    const bool bn = b.isNull() || b.isEmpty();
    if (an || bn) {
        return an && !bn;
    }
    const auto numeric = [](const rtl::Variant& v) {
        return v.type() == rtl::VarType::Integer || v.type() == rtl::VarType::Double ||
               v.type() == rtl::VarType::DateTime || v.type() == rtl::VarType::Boolean;
    };
    if (numeric(a) && numeric(b)) {
        return a.toDouble() < b.toDouble();
    }
    return QString::localeAwareCompare(rtl::VarToStr(a), rtl::VarToStr(b)) < 0;
}

}  // namespace

void QueryModel::sort(int column, Qt::SortOrder order) {
    const int field = fieldOfColumn(column);
    if (!query_.active() || (field < 0 && order_.empty())) {
        return;
    }
    emit layoutAboutToBeChanged();
    order_.clear();
    inverse_.clear();
    if (field >= 0) {
        const int n = query_.recordCount();
        rows_ = n;
        std::vector<rtl::Variant> keys;
        keys.reserve(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            keys.push_back(query_.valueAt(r, field));
        }
        order_.resize(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            order_[static_cast<size_t>(r)] = r;
        }
        std::stable_sort(order_.begin(), order_.end(), [&](int x, int y) {
            const rtl::Variant& a = keys[static_cast<size_t>(x)];
            const rtl::Variant& b = keys[static_cast<size_t>(y)];
            return order == Qt::AscendingOrder ? lessThan(a, b) : lessThan(b, a);
        });
        inverse_.resize(order_.size());
        for (size_t v = 0; v < order_.size(); ++v) {
            inverse_[static_cast<size_t>(order_[v])] = static_cast<int>(v);
        }
    }
    emit layoutChanged();
    syncViewToQuery();
}

int QueryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int QueryModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    return binding_.empty() ? static_cast<int>(fieldNames_.size()) : static_cast<int>(binding_.size());
}

QVariant QueryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || !query_.active()) {
        return {};
    }
    if (roleProvider_) {
        QVariant extra = roleProvider_(queryRow(index.row()), index.column(), role);
        if (extra.isValid()) {
            return extra;
        }
    }
    const int field = fieldOfColumn(index.column());
    if (field < 0) {
        return {};
    }
    if (index.column() == checkColumn_) {
        if (role != Qt::CheckStateRole) {
            return {};
        }
        const rtl::Variant v = query_.valueAt(queryRow(index.row()), field);
        const bool ticked = !v.isNull() && !v.isEmpty() && rtl::VarToStr(v) == QLatin1String("1");
        return ticked ? Qt::Checked : Qt::Unchecked;
    }
    if (role == Qt::DisplayRole) {
        return displayText(query_.valueAt(queryRow(index.row()), field), fieldKinds_[static_cast<size_t>(field)]);
    }
    return {};
}

bool QueryModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != checkColumn_ || role != Qt::CheckStateRole ||
        index.row() >= rows_ || !query_.active()) {
        return false;
    }
    const int field = fieldOfColumn(index.column());
    if (field < 0) {
        return false;
    }
    const bool ticked = value.toInt() == Qt::Checked;
    query_.setCachedValue(queryRow(index.row()), field, rtl::Variant(ticked ? 1 : 0));
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (section >= 0 && section < static_cast<int>(headerOverride_.size()) &&
        !headerOverride_[static_cast<size_t>(section)].isNull()) {
        return headerOverride_[static_cast<size_t>(section)];
    }
    const int field = fieldOfColumn(section);
    return field < 0 ? QString() : fieldNames_[static_cast<size_t>(field)];
}

Qt::ItemFlags QueryModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // The check box column is not user-checkable: the dialog ticks on its own click, and a view
    // toggling too would undo that tick on a click on the box itself.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool QueryModel::canFetchMore(const QModelIndex& parent) const {
    if (parent.isValid() || !query_.active()) {
        return false;
    }
    return rows_ < query_.fetchedCount() || !query_.allFetched();
}

void QueryModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !query_.active()) {
        return;
    }
    if (rows_ >= query_.fetchedCount()) {
        query_.fetchMore(kFetchBatch);
    }
    syncFetched();
}

void QueryModel::attachView(QTableView* view) {
    view_ = view;
    view->setModel(this);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { onCurrentChanged(current); });
    // A new model replaces the selection model; follow it.
    connect(this, &QAbstractItemModel::modelReset, this, [this] { syncViewToQuery(); });
}

void QueryModel::onCurrentChanged(const QModelIndex& current) {
    if (syncing_ || !current.isValid() || !query_.active()) {
        return;
    }
    const int row = queryRow(current.row());
    if (query_.recNo() != row) {
        syncing_ = true;
        runGuarded([this, row] { query_.moveTo(row); });
        syncing_ = false;
    }
}

void QueryModel::syncViewToQuery() {
    if (!view_ || !view_->selectionModel()) {
        return;
    }
    syncFetched();
    const int row = query_.active() ? viewRow(query_.recNo()) : -1;
    syncing_ = true;
    if (row < 0 || row >= rows_) {
        view_->selectionModel()->clearCurrentIndex();
    } else {
        int column = view_->currentIndex().isValid() ? view_->currentIndex().column() : 0;
        // Land on a visible column so the row shows as current.
        while (column < columnCount() && view_->isColumnHidden(column)) {
            ++column;
        }
        if (column >= columnCount()) {
            column = 0;
        }
        const QModelIndex idx = index(row, column);
        QItemSelectionModel::SelectionFlags how = QItemSelectionModel::ClearAndSelect;
        if (view_->selectionBehavior() == QAbstractItemView::SelectRows) {
            how |= QItemSelectionModel::Rows;
        }
        view_->selectionModel()->setCurrentIndex(idx, how);
        view_->scrollTo(idx);
    }
    syncing_ = false;
}

}  // namespace ui
