// Names from old ROM archives are Latin-1, CP1251 or Shift-JIS bytes, not UTF-8. Every
// operation keeps them as the file system gives them and shows them readably. Each folder also
// holds the decoy that decoding and encoding such a name again would give: it must stay as it is.

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLineEdit>
#include <filesystem>

#include "fault_support.h"
#include "form_fixture.h"
#include "gems_patterns.h"
#include "main/display_text.h"
#include "main/number_text.h"
#include "main/selection_list_box.h"

namespace tarvelo::test {
namespace {

constexpr std::size_t kChecksumOffset = 0x18E;

struct Encoding {
    const char* label;
    std::string folder;  // a folder named in the same encoding
    std::string stem;    // a file name without its extension
};

std::ostream& operator<<(std::ostream& out, const Encoding& e) {
    return out << e.label;
}

const Encoding kEncodings[] = {
    {"Latin1",
     "Cr\xE9"
     "ations",
     "Cr\xE9"
     "ation \xE0 deux"},                                 // "Créations", "Création à deux"
    {"Cp1251", "\xC8\xE3\xF0\xFB", "\xC8\xE3\xF0\xE0"},  // "Игры", "Игра"
    {"ShiftJis", "\x83\x51\x81\x5B\x83\x80", "\x83\x5C\x83\x6D"},  // "ゲーム", "ソニ"
};

// What the file name becomes when the bytes are decoded as a file dialog decodes them and
// encoded again: another name, of a file the user never chose.
std::string Decoy(const std::string& name) {
    return QFile::encodeName(QFile::decodeName(QByteArray::fromStdString(name))).toStdString();
}

// Readable: no control character, nothing that draws as nothing.
bool Printable(const QString& text) {
    for (QChar c : text)
        if (!c.isPrint()) return false;
    return true;
}

class NonUtf8NamesTest : public FormTest, public ::testing::WithParamInterface<Encoding> {
  protected:
    NonUtf8NamesTest() : m_dataHome("XDG_DATA_HOME", dir / "home") {
        volumes = [] { return std::vector<VolumeInfo>{{"/", "", "Fixed"}}; };
        folder = dir / GetParam().folder;
        ::mkdir(folder.c_str(), 0755);
    }

    std::string In(const std::string& name) const { return folder + "/" + name; }
    std::string Name(const char* extension) const { return GetParam().stem + extension; }

    // Writes the file and its decoy, with the same bytes.
    void WriteWithDecoy(const std::string& name, const Bytes& bytes) {
        ASSERT_NE(Decoy(name), name);
        WriteFile(In(name), bytes);
        WriteFile(In(Decoy(name)), bytes);
    }

    // The list item shows the name readably.
    void ExpectShownReadably(const std::string& name) {
        const std::vector<std::string> names = ListedNames();
        const auto at = std::find(names.begin(), names.end(), name) - names.begin();
        ASSERT_LT(at, static_cast<long>(names.size())) << "not listed";
        const QString shown = ShownName(static_cast<int>(at));
        EXPECT_EQ(shown, DisplayName(name));
        EXPECT_TRUE(Printable(shown)) << shown.toStdString();
    }

    std::string folder;

  private:
    ScopedEnvironment m_dataHome;
};

TEST_P(NonUtf8NamesTest, SelectAndRepairActOnTheNamesOwnBytes) {
    const Bytes image = MakeRomImage(4096);
    const std::string name = Name(".bin");
    WriteWithDecoy(name, image);
    StartForm(folder);
    EXPECT_TRUE(Printable(LabelText(kPathLabel)));
    ExpectShownReadably(name);

    PressItemNamed(name);
    EXPECT_EQ(CurrentFile(), In(name));
    EXPECT_TRUE(LabelText(kInfoText).startsWith("platform: SEGA MEGA DRIVE"));
    ASSERT_TRUE(Enabled(kChecksumButton));
    Click(kChecksumButton);

    Bytes repaired = image;
    PutBigEndian16(repaired, kChecksumOffset, ExpectedChecksum(image));
    EXPECT_EQ(ReadFile(In(name)), repaired);
    EXPECT_EQ(ReadFile(In(Decoy(name))), image);
    EXPECT_FALSE(Enabled(kChecksumButton));
    EXPECT_TRUE(errors.empty());
}

TEST_P(NonUtf8NamesTest, ConversionWritesBesideTheImageUnderItsOwnBytes) {
    const Bytes smd = MakeSmdImage(1, 1);
    WriteWithDecoy(Name(".smd"), smd);
    StartForm(folder);
    PressItemNamed(Name(".smd"));
    Click(kSmdToBinButton);

    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ReadFile(In(Name(".bin"))).size(), 16384u);
    EXPECT_FALSE(StateOf(In(Decoy(Name(".bin")))));
    EXPECT_EQ(ReadFile(In(Decoy(Name(".smd")))), smd);
    ExpectShownReadably(Name(".bin"));
}

TEST_P(NonUtf8NamesTest, GemsRunReadsAndWritesTheNamesChosen) {
    const Bytes image = GemsGame(MakeRomImage(4096));
    WriteWithDecoy(Name(".bin"), image);
    const std::string output = Name(" out.bin");
    StartForm(folder);
    PressItemNamed(Name(".bin"));
    Click(kGemsFixButton);
    EXPECT_EQ(GemsInputFile(), In(Name(".bin")));
    EXPECT_TRUE(Printable(Control<QLineEdit>(kGemsInputEdit)->text()));
    saveAnswers.push_back({true, {In(output)}});
    Click(kGemsOutputButton);
    EXPECT_TRUE(Printable(Control<QLineEdit>(kGemsOutputEdit)->text()));
    Click(kGemsRunButton);

    EXPECT_TRUE(errors.empty());
    Bytes expected = RetunedGemsGame(image, TextToNumber(Control<QLineEdit>(kGemsFmScale)->text()),
                                     TextToNumber(Control<QLineEdit>(kGemsPsgScale)->text()));
    PutBigEndian16(expected, kChecksumOffset, ExpectedChecksum(expected));
    EXPECT_EQ(ReadFile(In(output)), expected);
    EXPECT_FALSE(StateOf(In(Decoy(output))));
    EXPECT_EQ(ReadFile(In(Name(".bin"))), image);
    EXPECT_EQ(ReadFile(In(Decoy(Name(".bin")))), image);
}

TEST_P(NonUtf8NamesTest, MultiListAndBuildKeepTheBytes) {
    const Bytes first = MakeRomImage(2048), second = MakeRomImage(1024);
    WriteWithDecoy(Name(".bin"), first);
    WriteWithDecoy(Name(".gen"), second);
    const std::string output = Name(" 2in1.bin");
    StartForm(folder);
    Click(kMultiButton);
    openAnswers.push_back({true, {In(Name(".bin")), In(Name(".gen"))}});
    Click(kMultiAddButton);
    const auto* list = Control<SelectionListBox>(kMultiGameList);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->data(Qt::UserRole).toByteArray().toStdString(), In(Name(".gen")));
    EXPECT_EQ(list->item(1)->text(), DisplayName(In(Name(".gen"))));
    EXPECT_TRUE(Printable(list->item(1)->text()));

    if (Control<QAbstractButton>(kMultiSwapBox)->isChecked()) Click(kMultiSwapCaption);  // no swap
    saveAnswers.push_back({true, {In(output)}});
    Click(kMultiMakeButton);

    EXPECT_TRUE(errors.empty());
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    expected.resize(2 * first.size(), 0xFF);
    EXPECT_EQ(ReadFile(In(output)), expected);
    EXPECT_FALSE(StateOf(In(Decoy(output))));
}

TEST_P(NonUtf8NamesTest, DeleteMovesTheNamedFileToTheTrash) {
    const Bytes image = MakeRomImage(1024);
    WriteWithDecoy(Name(".bin"), image);
    StartForm(folder);
    PressItemNamed(Name(".bin"));
    Click(kDeleteButton);

    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(StateOf(In(Name(".bin"))));
    EXPECT_EQ(ReadFile(dir / ("home/Trash/files/" + Name(".bin"))), image);
    EXPECT_EQ(ReadFile(In(Decoy(Name(".bin")))), image);
    ExpectShownReadably(Decoy(Name(".bin")));
}

INSTANTIATE_TEST_SUITE_P(Encodings, NonUtf8NamesTest, ::testing::ValuesIn(kEncodings),
                         [](const ::testing::TestParamInfo<Encoding>& info) {
                             return std::string(info.param.label);
                         });

// The real dialog hands back decoded text; what it chose must be found again by its bytes.
TEST(FileSystemNameFor, FindsTheEntryTheDialogShowedUnderItsBytes) {
    TempDir root;
    const std::string latin1 =
        "Cr\xE9"
        "ations";
    const std::string shiftJis = "\x83\x51\x81\x5B\x83\x80.smd";
    std::filesystem::create_directories(root / (latin1 + "/sub"));
    for (const std::string& name : {latin1 + "/" + shiftJis, latin1 + "/\xC8\xE3\xF0\xE0.bin",
                                    latin1 + "/.h\xEF"
                                             "dden.bin",
                                    std::string("caf\xC3\xA9.bin"), std::string("b\xFF.bin")})
        WriteFile(root / name, MakeRomImage(1024));
    // Both decode to the same text; the one the text encodes to is taken.
    WriteFile(root / "twin\xFF.bin", MakeRomImage(1024));
    WriteFile(root / "twin\xEF\xBF\xBD.bin", MakeRomImage(1024));

    // The dialog's text for a path: its bytes as the dialog decodes them.
    auto shown = [](const std::string& bytes) {
        return QFile::decodeName(QByteArray::fromStdString(bytes));
    };
    struct Case {
        QString chosen;
        std::string expected;  // what the file system names it by
    };
    const Case cases[] = {
        {shown(root / (latin1 + "/" + shiftJis)), root / (latin1 + "/" + shiftJis)},
        {shown(root / (latin1 + "/\xC8\xE3\xF0\xE0.bin")),
         root / (latin1 + "/\xC8\xE3\xF0\xE0.bin")},
        {shown(root / (latin1 + "/.h\xEF"
                                "dden.bin")),
         root / (latin1 + "/.h\xEF"
                          "dden.bin")},
        {shown(root / (latin1 + "/sub")), root / (latin1 + "/sub")},
        {shown(root / "caf\xC3\xA9.bin"), root / "caf\xC3\xA9.bin"},
        {shown(root / "b\xFF.bin"), root / "b\xFF.bin"},
        {shown(root / "twin\xFF.bin"), root / "twin\xEF\xBF\xBD.bin"},
        // A new file to save, typed in the dialog: its folder is found, its name encoded.
        {shown(root / latin1) + QString::fromUtf8("/new \xC3\xA9.bin"),
         root / (latin1 + "/new \xC3\xA9.bin")},
        {shown(root / "missing/x.bin"), root / "missing/x.bin"},
        {QStringLiteral("/"), "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FileSystemNameFor(c.chosen), c.expected);
    }
    // Relative paths are looked up from the current folder.
    const std::string start = GetCurrentFolder();
    SetCurrentFolder(root.path());
    EXPECT_EQ(FileSystemNameFor(shown(latin1 + "/sub")), latin1 + "/sub");
    SetCurrentFolder(start);
}

}  // namespace
}  // namespace tarvelo::test
