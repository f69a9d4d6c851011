#pragma once

#include <QAbstractListModel>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo {
struct FolderEntry;
}

// The browser's listing: the names as the file system spells them, packed into one buffer, and
// whether each is a folder. A view asks only for the rows it paints, so a folder of any size is
// listed in the time it takes to read it.
class FolderListModel final : public QAbstractListModel {
    Q_OBJECT

  public:
    using QAbstractListModel::QAbstractListModel;
    FolderListModel(const FolderListModel&) = delete;
    FolderListModel& operator=(const FolderListModel&) = delete;

    // Replaces the listing by these entries, in this order.
    void Assign(std::span<const tarvelo::FolderEntry* const> entries);
    void Clear();

    int Count() const { return static_cast<int>(m_rows.size()); }
    // The name of a listed row as the file system spells it.
    std::string_view NameAt(int row) const;
    bool IsFolderAt(int row) const { return m_rows[static_cast<std::size_t>(row)].folder; }

    int rowCount(const QModelIndex& parent = {}) const override;
    // The display role gives the name readably decoded.
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    struct Row {
        std::uint32_t offset;
        std::uint32_t length;
        bool folder;
    };
    std::string m_names;
    std::vector<Row> m_rows;
};
