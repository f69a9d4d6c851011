#include "main/folder_list_model.h"

#include "main/display_text.h"
#include "platform/folders.h"

void FolderListModel::Assign(std::span<const tarvelo::FolderEntry* const> entries) {
    beginResetModel();
    std::size_t bytes = 0;
    for (const tarvelo::FolderEntry* entry : entries) bytes += entry->name.size();
    m_names.clear();
    m_names.reserve(bytes);
    m_rows.clear();
    m_rows.reserve(entries.size());
    for (const tarvelo::FolderEntry* entry : entries) {
        m_rows.push_back({static_cast<std::uint32_t>(m_names.size()),
                          static_cast<std::uint32_t>(entry->name.size()), entry->isFolder});
        m_names += entry->name;
    }
    endResetModel();
}

void FolderListModel::Clear() {
    beginResetModel();
    m_names.clear();
    m_rows.clear();
    endResetModel();
}

std::string_view FolderListModel::NameAt(int row) const {
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    return std::string_view(m_names).substr(r.offset, r.length);
}

int FolderListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

QVariant FolderListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= Count()) return {};
    return DisplayName(std::string(NameAt(index.row())));
}
