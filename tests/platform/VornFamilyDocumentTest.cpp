// The host's built-in family documents, written by kv and loaded by vorn.

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "kv/KvBuiltInStructureFamilies.h"
#include "kv/sim/FamilyDocuments.h"
#include "vorn/Family.h"
#include "vorn/Parameter.h"
#include "vorn/StringUtil.h"
#include "vorn/Transaction.h"
#include "vorn/sim/Host.h"
#include "vorn/sim/Model.h"

namespace {

namespace fs = std::filesystem;
using kv::KvBuiltInStructureFamilies;
using vorn::sim::Model;

using Creator = std::function<std::wstring(const std::wstring&)>;

// Ties one creator to what its document must contain. The table built from it serves as test
// parameters and is also walked directly by the name test.
struct CreatorCase
{
    // Becomes the last part of the generated test name, so gtest needs it unique within the table
    // and made of letters, digits or underscores.
    const char* Name;
    // Takes the family name and returns the path of the written document, or an empty string when
    // the creator refuses or is switched off.
    Creator Create;
    // Built-in definitions the template type must carry.
    std::vector<const vorn::IParameterDefinition*> Parameters;
};

// The table is a function-local static because the suite instantiation below reads it during
// static initialisation, when a namespace-scope table in another order might not be built yet. Its
// size is also the file count the name test expects, so a new row extends both tests.
const std::vector<CreatorCase>& Creators()
{
    static const std::vector<CreatorCase> creators = {
        {"Column", KvBuiltInStructureFamilies::CreateBuildInRectangleColumnFamilyDocument,
         {vorn::GetParamDef_RectSectionWidthBuiltInParameter(), vorn::GetParamDef_RectSectionHeightBuiltInParameter()}},
        {"Wall", KvBuiltInStructureFamilies::CreateBuiltInWallFamilyDocument,
         {vorn::GetParamDef_CoreThicknessBuiltInParameter()}},
        {"Beam", KvBuiltInStructureFamilies::CreateBuiltInRectBeamFamilyDocument,
         {vorn::GetParamDef_RectSectionWidthBuiltInParameter(), vorn::GetParamDef_RectSectionHeightBuiltInParameter()}},
        {"Floor", KvBuiltInStructureFamilies::CreateBuiltInFloorFamilyDocument,
         {vorn::GetParamDef_FloorCoreThicknessBuiltInParameter()}},
        {"WallHole", KvBuiltInStructureFamilies::CreateBuiltInRectWallHoleFamilyDocument,
         {vorn::GetParamDef_RectSectionWidthBuiltInParameter(), vorn::GetParamDef_RectSectionHeightBuiltInParameter()}},
        {"PlateHole", KvBuiltInStructureFamilies::CreateBuiltInPlateHoleFamilyDocument, {}},
    };
    return creators;
}

fs::path Path(const std::wstring& wide) { return fs::path(vorn::StringUtil::ToString(wide)); }

// Starts each test with one empty document. The name test redirects the document folder and does
// not set it back, so the resets on both sides keep that from reaching the next test.
class FamilyDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Model::Reset();
        kv::sim::FamilyDocuments::Reset();
        m_doc = Model::CreateDocument(L"target");
    }
    void TearDown() override
    {
        kv::sim::FamilyDocuments::Reset();
        Model::Reset();
    }

    // Loads inside a transaction that is committed on success. After a failure the transaction
    // goes out of scope uncommitted and is discarded, so the document stays as it was.
    vorn::IFamily* Load(const std::wstring& path)
    {
        std::wstring error;
        auto t = vorn::IUserTransaction::Create(m_doc, L"load", true);
        vorn::IFamily* family = vorn::FamilyUtils::LoadFamily(m_doc, path, error, nullptr);
        // Demands exactly one of the two outcomes: a family with an empty error, or null with a
        // reason.
        EXPECT_EQ(family != nullptr, error.empty()) << vorn::sim::Utf8(error);
        if (family)
            t->Commit();
        return family;
    }

    // Owned by the model, so it dangles after a reset; the name test assigns it anew each time it
    // resets.
    vorn::IDocument* m_doc = nullptr;
};

TEST_F(FamilyDocumentTest, FolderIsTheHostsCacheFolderClosedToOthers)
{
    const fs::path expected = fs::path(kvtest::TestHome().toStdString()) / ".cache" / "kvhost" / "families";
    EXPECT_EQ(fs::path(kv::sim::FamilyDocuments::Folder()), expected);
    const std::wstring path = KvBuiltInStructureFamilies::CreateBuiltInWallFamilyDocument(L"基本剪力墙");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(Path(path).parent_path(), expected);
    struct stat st{};
    ASSERT_EQ(stat(expected.c_str(), &st), 0);
    // The folder must have exactly the owner's read, write and search bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(Path(path).c_str(), &st), 0);
    // The mask 077 looks at group and other bits alone: 0600 gives 0 and passes, 0640 gives 040
    // and fails.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

class CreatorTest : public FamilyDocumentTest, public ::testing::WithParamInterface<CreatorCase>
{
};

// Follows one creator from file to usable family: write, load, read the template type's
// parameters, derive a type from it and make an instance type of that.
TEST_P(CreatorTest, WritesADocumentThatLoadsAsAFamilyWithATemplateType)
{
    const CreatorCase& c = GetParam();
    const std::wstring path = c.Create(L"现浇混凝土矩形梁");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(fs::is_regular_file(Path(path)));

    vorn::IFamily* family = Load(path);
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->GetName(), L"现浇混凝土矩形梁");
    EXPECT_EQ(vorn::IFamily::GetFamilyByName(m_doc, L"现浇混凝土矩形梁"), family);
    ASSERT_FALSE(family->GetFamilyTypes().empty());
    // The first type listed is the template. The pointer belongs to the family, which the commit
    // in Load keeps alive.
    vorn::IFamilyType* templateType = family->GetFamilyTypes().front();
    vorn::IParameterDefinitionLibrary* library = vorn::IParameterDefinitionLibrary::Get(m_doc);
    for (const vorn::IParameterDefinition* definition : c.Parameters)
    {
        // Definitions are looked up by identity because the numeric id belongs to this document's
        // library. A creator with no listed definitions skips the loop.
        vorn::IParameter* p = templateType->GetParameterById(library->GetParameterDefinitionIdByUid(definition->GetUid()));
        ASSERT_NE(p, nullptr) << vorn::sim::Utf8(definition->GetUid().GetName());
        EXPECT_GT(p->GetValueAsDouble(), 0.0);
    }
    // The add-in's type step: a new type from the template, with its own size.
    auto type = vorn::IFamilyType::Create(L"矩形梁_300x600_P1", templateType);
    ASSERT_TRUE(type);
    EXPECT_TRUE(family->AddFamilyType(type.get()));
    // The instance type is found by the name of the type just added, so this also shows that the
    // addition took effect.
    EXPECT_NE(family->CreateInstanceType(L"矩形梁_300x600_P1"), nullptr);

    // Loading the same family again is refused, in any transaction.
    std::wstring error;
    // The document still holds the family committed by Load, so its name is taken.
    EXPECT_EQ(vorn::FamilyUtils::LoadFamily(m_doc, path, error, nullptr), nullptr);
    EXPECT_NE(error.find(L"already"), std::wstring::npos);
}

// Uses one name with the switch on and then off again, so the empty path can be due to the switch
// alone and not to the name.
TEST_P(CreatorTest, CreatorsFailWhileSwitchedOff)
{
    kv::sim::FamilyDocuments::SetCreatorsFail(true);
    EXPECT_TRUE(GetParam().Create(L"族").empty());
    kv::sim::FamilyDocuments::SetCreatorsFail(false);
    EXPECT_FALSE(GetParam().Create(L"族").empty());
}

INSTANTIATE_TEST_SUITE_P(Creators, CreatorTest, ::testing::ValuesIn(Creators()),
                         [](const auto& info) { return std::string(info.param.Name); });

struct NameCase
{
    // Names the test and also its own directory below the test home, so two cases must not share a
    // label.
    const char* Label;
    std::wstring Name;
    // Usable names have 1 to 256 characters and no control character: 256 times the same character
    // passes, 257 fails, and so do the empty name, a newline and 0x7f.
    bool Usable;
};

class CreatorNameTest : public FamilyDocumentTest, public ::testing::WithParamInterface<NameCase>
{
};

// Gives each creator the same awkward name. A usable one must end up as one file directly in the
// chosen folder and survive as the family's name; an unusable one must leave no file at all.
TEST_P(CreatorNameTest, TheNameNeverChoosesWhereTheFileGoes)
{
    const NameCase& c = GetParam();
    // A place of its own, so that whatever is there afterwards is this
    // test's doing.
    const fs::path root = fs::path(kvtest::TestHome().toStdString()) / (std::string("names-") + c.Label);
    fs::create_directories(root);
    // Two levels below the root, so a name such as "../x" that took effect would land in "inner",
    // where the scan at the end still finds it.
    const fs::path folder = root / "inner" / "families";
    kv::sim::FamilyDocuments::SetFolder(folder.string());

    // Keyed by path, so two creators that wrote to the same file would leave fewer entries than
    // there are creators.
    std::map<std::wstring, int> paths;
    for (const CreatorCase& creator : Creators())
    {
        const std::wstring path = creator.Create(c.Name);
        if (!c.Usable)
        {
            EXPECT_TRUE(path.empty()) << creator.Name;
            continue;
        }
        ASSERT_FALSE(path.empty()) << creator.Name;
        ++paths[path];
        EXPECT_EQ(Path(path).parent_path(), folder);
        const std::string file = Path(path).filename().string();
        // Position 64 means that the file name starts with exactly 64 lower-case hexadecimal
        // digits and that some other character follows them.
        EXPECT_EQ(file.find_first_not_of("0123456789abcdef"), 64u) << file;

        // All creators use the same family name here, and a second load of it into one document
        // would be refused, so each file gets a fresh document.
        Model::Reset();
        m_doc = Model::CreateDocument(L"target");
        vorn::IFamily* family = Load(path);
        ASSERT_NE(family, nullptr);
        EXPECT_EQ(family->GetName(), c.Name);
    }
    // One file per creator kind, and nothing anywhere else below the root.
    EXPECT_EQ(paths.size(), c.Usable ? Creators().size() : 0u);
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        if (!entry.is_directory())
        {
            EXPECT_EQ(entry.path().parent_path(), folder) << entry.path();
        }
    }
    // Joining an absolute path to a folder with std::filesystem drops the folder, so the
    // "Absolute" name used unchanged could have led here.
    EXPECT_FALSE(fs::exists("/etc/passwd.family.json"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, CreatorNameTest,
    ::testing::Values(NameCase{"DotDotSlash", L"../x", true}, NameCase{"Absolute", L"/etc/passwd", true},
                      NameCase{"Slash", L"a/b", true}, NameCase{"DotDot", L"..", true},
                      NameCase{"Chinese", L"现浇混凝土T型梁", true}, NameCase{"Spaces", L" 墙 ", true},
                      NameCase{"Empty", L"", false}, NameCase{"VeryLong", std::wstring(257, L'梁'), false},
                      NameCase{"LongestUsable", std::wstring(256, L'梁'), true},
                      NameCase{"ControlCharacter", L"a\x01b", false}, NameCase{"NewLine", L"a\nb", false},
                      NameCase{"Delete", L"a\x7f", false}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST_F(FamilyDocumentTest, DifferentNamesGiveDifferentFilesAndTheSameNameTheSameFile)
{
    const std::wstring a = KvBuiltInStructureFamilies::CreateBuiltInFloorFamilyDocument(L"现浇混凝土楼板");
    // Differs from the first name by a trailing space, which must count as another name and not be
    // trimmed.
    const std::wstring b = KvBuiltInStructureFamilies::CreateBuiltInFloorFamilyDocument(L"现浇混凝土楼板 ");
    const std::wstring again = KvBuiltInStructureFamilies::CreateBuiltInFloorFamilyDocument(L"现浇混凝土楼板");
    EXPECT_NE(a, b);
    EXPECT_EQ(a, again);
    const auto written = kv::sim::FamilyDocuments::Written();
    // The list has one entry per call, not per file: three writes went to two files.
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[1].FamilyName, L"现浇混凝土楼板 ");
    EXPECT_EQ(written[1].Kind, "floor");
}

// Puts a symbolic link where the document was and writes the document again: the link must give
// way to a real file, and the file it pointed to must keep its content.
TEST_F(FamilyDocumentTest, APlantedLinkIsReplacedNotFollowed)
{
    const std::wstring path = KvBuiltInStructureFamilies::CreateBuiltInRectBeamFamilyDocument(L"梁");
    ASSERT_FALSE(path.empty());
    const fs::path victim = fs::path(kvtest::TestHome().toStdString()) / "victim.txt";
    std::ofstream(victim) << "keep";
    fs::remove(Path(path));
    fs::create_symlink(victim, Path(path));

    // The path depends on the name and kind, so the second call aims exactly at the planted link.
    EXPECT_EQ(KvBuiltInStructureFamilies::CreateBuiltInRectBeamFamilyDocument(L"梁"), path);
    EXPECT_FALSE(fs::is_symlink(Path(path)));
    std::ifstream in(victim);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
}

} // namespace
