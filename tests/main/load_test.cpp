#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cstdio>
#include <random>

#include "form_fixture.h"
#include "main/browser_rules.h"

namespace tarvelo::test {
namespace {

// Forwards to the form's delegate and notes what the list asked of it.
class CountingDelegate final : public QStyledItemDelegate {
  public:
    CountingDelegate(QAbstractItemDelegate* inner, QObject* parent)
        : QStyledItemDelegate(parent), m_inner(inner) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painted.push_back(index.row());
        m_inner->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++sizeHints;
        return m_inner->sizeHint(option, index);
    }
    mutable std::vector<int> painted;
    mutable int sizeHints = 0;

  private:
    QAbstractItemDelegate* m_inner;
};

// A folder of 20,000 entries, made once for the suite: 100 folders in three letter cases,
// hidden folders, and files of every kind the filters tell apart, hidden ones among them,
// created in shuffled order. Each group's names are numbered so that the order the browser
// must give (ASCII upper case) is the numeric one, while a plain byte order would group them
// by letter case.
class LoadTest : public FormTest {
  protected:
    static constexpr int kFolders = 100;
    static constexpr int kHiddenFolders = 10;
    static constexpr int kHiddenFiles = 10;
    static constexpr int kEntries = 20000;

    enum class Kind { Rom, Smd, Other };  // .bin/.gen, .smd, anything else

    struct Listing {
        std::vector<std::string> folders;                 // visible folders, in listing order
        std::vector<std::pair<std::string, Kind>> files;  // every file, in listing order
        std::vector<std::string> hiddenFolders;           // never listed
    };

    static void SetUpTestSuite() {
        s_dir = new TempDir;
        s_listing = new Listing;
        static const char* const kFolderCases[] = {"dir", "DIR", "Dir"};
        static const char* const kCases[] = {"rom", "ROM", "Rom"};
        static const char* const kExtensions[] = {".bin", ".GEN", ".smd", ".txt", ".Smd", ""};
        static const Kind kKinds[] = {Kind::Rom,   Kind::Rom, Kind::Smd,
                                      Kind::Other, Kind::Smd, Kind::Other};
        char name[64];
        for (int i = 0; i < kFolders; ++i) {
            std::snprintf(name, sizeof name, "%s%04d", kFolderCases[i % 3], i);
            s_listing->folders.push_back(name);
        }
        for (int i = 0; i < kHiddenFolders; ++i)
            s_listing->hiddenFolders.push_back(".cache" + std::to_string(i));
        for (int i = 0; i < kHiddenFiles; ++i) {
            std::snprintf(name, sizeof name, ".h%03d%s", i, kExtensions[i % 6]);
            s_listing->files.emplace_back(name, kKinds[i % 6]);
        }
        const int plainFiles = kEntries - kFolders - kHiddenFolders - kHiddenFiles - 1;
        for (int i = 0; i < plainFiles; ++i) {
            std::snprintf(name, sizeof name, "%s%05d%s", kCases[i % 3], i, kExtensions[i % 6]);
            s_listing->files.emplace_back(name, kKinds[i % 6]);
        }
        s_listing->files.emplace_back("zz_last.gen", Kind::Rom);

        std::vector<std::pair<std::string, bool>> made;  // name, is a folder
        for (const auto& n : s_listing->folders) made.emplace_back(n, true);
        for (const auto& n : s_listing->hiddenFolders) made.emplace_back(n, true);
        for (const auto& file : s_listing->files) made.emplace_back(file.first, false);
        std::shuffle(made.begin(), made.end(), std::mt19937(9));
        for (const auto& [n, folder] : made) {
            if (folder)
                ASSERT_EQ(::mkdir((*s_dir / n).c_str(), 0755), 0) << n;
            else
                WriteFile(*s_dir / n, std::string());
        }
    }
    static void TearDownTestSuite() {
        delete s_listing;
        delete s_dir;
    }

    // What the browser must list with the filters as given.
    static std::vector<std::string> Expected(bool binAndGen, bool smd) {
        std::vector<std::string> names{".."};
        names.insert(names.end(), s_listing->folders.begin(), s_listing->folders.end());
        for (const auto& [n, kind] : s_listing->files)
            if ((binAndGen && kind == Kind::Rom) || (smd && kind == Kind::Smd) ||
                (!binAndGen && !smd))
                names.push_back(n);
        return names;
    }

    static TempDir* s_dir;
    static Listing* s_listing;
};

TempDir* LoadTest::s_dir = nullptr;
LoadTest::Listing* LoadTest::s_listing = nullptr;

TEST_F(LoadTest, EveryEntryOfALargeFolderIsListedInOrder) {
    StartForm(s_dir->path());
    EXPECT_EQ(ListedNames(), Expected(true, true));
    Click(kBinGenFilter);
    EXPECT_EQ(ListedNames(), Expected(false, true));
    Click(kSmdFilter);
    const std::vector<std::string> all = Expected(false, false);
    EXPECT_EQ(all.size(), std::size_t{kEntries - kHiddenFolders + 1});  // with ".."
    EXPECT_EQ(ListedNames(), all);
    EXPECT_EQ(SelectedIndex(), 0);
    EXPECT_TRUE(Enabled(kParentFolderButton));
    EXPECT_TRUE(errors.empty());
}

TEST_F(LoadTest, ScrollingToTheEndShowsTheLastNameAndPaintsOnlyVisibleRows) {
    StartForm(s_dir->path());
    QListView* list = FileList();
    auto* counting = new CountingDelegate(list->itemDelegate(), list);
    list->setItemDelegate(counting);
    Click(kBinGenFilter);
    Click(kSmdFilter);
    QApplication::processEvents();
    const int count = list->model()->rowCount();
    ASSERT_EQ(count, kEntries - kHiddenFolders + 1);
    // One size serves every row; asking each of 20,000 items would stall every refresh.
    EXPECT_LT(counting->sizeHints, 100);

    list->clearFocus();
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    counting->painted.clear();
    const QImage shot = list->viewport()->grab().toImage();

    const QRect last = list->visualRect(list->model()->index(count - 1, 0));
    EXPECT_TRUE(list->viewport()->rect().contains(last)) << last.y();
    EXPECT_EQ(ListItem(count - 1), "zz_last.gen");
    bool drawn = false;  // a glyph's core has the ROM colour itself
    for (int y = last.top(); y <= last.bottom() && !drawn; ++y)
        for (int x = 0; x < 120 && !drawn; ++x)
            drawn = QColor(shot.pixel(x, y)) == QColor(0, 128, 255);
    EXPECT_TRUE(drawn);

    const int visibleRows = list->viewport()->height() / kListItemHeight + 2;
    const std::vector<int>& painted = counting->painted;
    EXPECT_NE(std::find(painted.begin(), painted.end(), count - 1), painted.end());
    EXPECT_LE(static_cast<int>(painted.size()), visibleRows);
    EXPECT_GE(*std::min_element(painted.begin(), painted.end()), count - visibleRows);
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace tarvelo::test
