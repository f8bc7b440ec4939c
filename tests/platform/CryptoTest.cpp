/*
 * Checks AesEncryption and AesDecryption together with the key file they depend on. SetUp points
 * HostStatus at a key file in a folder of the test's own; the first use then makes or loads the
 * key, and the tests look at both the resulting text and the file on disk. Failure shows as empty
 * text, so that is what the tests compare with. A key file that cannot be used must be reported
 * through a sink and stay untouched, and the last test lets several processes make one key at
 * once.
 */
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestHome.h"
#include "kv/KvCryptoUtility.h"
#include "kv/sim/HostStatus.h"

namespace {

using kv::KvCryptoUtility;
using kv::sim::HostStatus;

// Binary mode keeps key bytes of any value as they are. A file that cannot be opened gives empty
// text.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Masks out the file type, so a result compares directly with a mode such as 0600. If stat fails,
// the expectation fails and the zeroed struct gives 0.
mode_t ModeOf(const std::string& path)
{
    struct stat st{};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Each test keeps its key in a folder of its own, so the cache of one test
// never serves another.
class CryptoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // For a parameterised test both names hold a slash, so the path nests, as in
        // keys/Cases/UnusableKeyTest.IsRefusedAndToldOnceWithItsReason/TooShort, and each case
        // still has its own folder.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = (kvtest::TestHome() + "/keys/" + info->test_suite_name() + "." + info->name()).toStdString();
        HostStatus::SetCredentialKeyFile(KeyFile("credential.key"));
    }

    // Undoes the setting from SetUp, so the path does not outlive the test.
    void TearDown() override { HostStatus::SetCredentialKeyFile(std::string()); }

    std::string KeyFile(const std::string& name) const { return m_dir + "/" + name; }

    static void WriteKeyFile(const std::string& path, const std::string& bytes, mode_t mode)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(path)).path()));
        // The unnamed stream is closed at the end of this statement, so the bytes are written
        // before chmod sets the exact mode, whatever the umask was.
        std::ofstream(path, std::ios::binary) << bytes;
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }

    std::string m_dir;
};

TEST_F(CryptoTest, EncryptedTextIsPrintableAndDecryptsBack)
{
    // Holds each of the 256 byte values once, NUL among them, so a C string anywhere on the way
    // would cut it short.
    std::string binary;
    for (int c = 0; c < 256; ++c)
        binary += static_cast<char>(c);
    const std::vector<std::string> plains = {
        "a", "zhangsan", "张三", "密码 with spaces and émoji 🔑", std::string("nul\0inside", 10), binary,
        std::string(10000, 'x'),
    };
    for (const std::string& plain : plains) {
        const std::string encrypted = KvCryptoUtility::AesEncryption(plain);
        ASSERT_FALSE(encrypted.empty()) << plain;
        // With a start position of 0, rfind looks at the beginning alone and gives 0 just when the
        // text starts with the prefix.
        EXPECT_EQ(encrypted.rfind("kv1:", 0), 0u);
        for (const char c : encrypted)
            ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=' || c == ':')
                << "not printable: " << static_cast<int>(c);
        // The single letter "a" can easily occur in Base64; "zhangsan", with 8 bytes, is the
        // shortest text that is searched for.
        if (plain.size() >= 8) { // a short text may turn up by chance
            EXPECT_EQ(encrypted.find(plain), std::string::npos);
        }
        EXPECT_EQ(KvCryptoUtility::AesDecryption(encrypted), plain);
    }
}

TEST_F(CryptoTest, EmptyStaysEmptyBothWays)
{
    EXPECT_EQ(KvCryptoUtility::AesEncryption(""), "");
    EXPECT_EQ(KvCryptoUtility::AesDecryption(""), "");
}

TEST_F(CryptoTest, EachEncryptionUsesAFreshNonce)
{
    const std::string a = KvCryptoUtility::AesEncryption("same secret");
    const std::string b = KvCryptoUtility::AesEncryption("same secret");
    // Equal plain texts must not be recognisable as equal once encrypted.
    EXPECT_NE(a, b);
    EXPECT_EQ(KvCryptoUtility::AesDecryption(a), KvCryptoUtility::AesDecryption(b));
}

TEST_F(CryptoTest, AnythingThatDoesNotDecryptGivesEmptyText)
{
    const std::string good = KvCryptoUtility::AesEncryption("the password");
    // The 56 characters end in "==", so they hold 56 / 4 * 3 - 2 = 40 bytes: the 12 of the text
    // and 28 added by the encryption.
    ASSERT_EQ(good.size(), 4u + 56u);
    ASSERT_EQ(good.substr(good.size() - 2), "==");
    const std::string body = good.substr(4);
    // Puts another Base64 letter at one position, so the altered text is still well formed and has
    // to be refused for its content.
    const auto flip = [&](std::size_t i) {
        std::string t = good;
        t[i] = t[i] == 'A' ? 'B' : 'A';
        return t;
    };
    // 40 bytes end in "x==": the last x carries four unused bits.
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string unusedBitSet = good;
    char& last = unusedBitSet[good.size() - 3];
    // Sets the lowest of the unused bits: an index of 16, 'Q', becomes 17, 'R'. A lenient decoder
    // would read the same 40 bytes from both, so this case demands a strict one.
    last = alphabet[alphabet.find(last) ^ 1u];
    // Some cases stay correct Base64 and differ in content or length, others break the encoding or
    // the prefix; all must end in the same empty text.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"nonce altered", flip(5)},
        {"ciphertext altered", flip(4 + 16 + 2)},
        {"tag altered", flip(good.size() - 5)},
        {"unused Base64 bits set", unusedBitSet},
        {"cut by one quad", good.substr(0, good.size() - 4)},
        {"cut by one character", good.substr(0, good.size() - 1)},
        {"a quad appended", good + "AAAA"},
        {"newline appended", good + "\n"},
        {"other version", "kv2:" + body},
        {"no prefix", body},
        {"prefix only", "kv1:"},
        {"bad Base64", "kv1:@@@@" + body.substr(4)},
        {"padding in the middle", "kv1:AA==" + body},
        {"nonce and tag only", "kv1:" + std::string(40, 'A')},
        {"garbage", "hello world"},
        {"plain Base64", "c2VjcmV0"},
    };
    for (const auto& [name, text] : cases)
        EXPECT_EQ(KvCryptoUtility::AesDecryption(text), "") << name;
    // Shows that the key still works, so the empty results above come from the altered texts.
    EXPECT_EQ(KvCryptoUtility::AesDecryption(good), "the password");
}

TEST_F(CryptoTest, TwoKeysCannotReadEachOthersText)
{
    const std::string first = KvCryptoUtility::AesEncryption("secret");
    // This file does not exist yet, so the next encryption makes a second key.
    HostStatus::SetCredentialKeyFile(KeyFile("other.key"));
    const std::string second = KvCryptoUtility::AesEncryption("secret");
    EXPECT_EQ(KvCryptoUtility::AesDecryption(first), "");
    EXPECT_EQ(KvCryptoUtility::AesDecryption(second), "secret");
    EXPECT_NE(ReadFile(KeyFile("credential.key")), ReadFile(KeyFile("other.key")));

    // Going back to the first file must bring back its key: the key in use follows the path, not
    // the order of the calls.
    HostStatus::SetCredentialKeyFile(KeyFile("credential.key"));
    EXPECT_EQ(KvCryptoUtility::AesDecryption(first), "secret");
    EXPECT_EQ(KvCryptoUtility::AesDecryption(second), "");
}

TEST_F(CryptoTest, TheKeyIsMadeOnceInTheUsersDataFolderClosedToOthers)
{
    // Drops the path from SetUp, so this test works with the location the host chooses itself,
    // under the test's home folder.
    HostStatus::SetCredentialKeyFile(std::string());
    const std::string dir = kvtest::TestHome().toStdString() + "/.local/share/kvhost";
    const std::string path = dir + "/credential.key";
    EXPECT_EQ(HostStatus::CredentialKeyFile(), path);

    const std::string encrypted = KvCryptoUtility::AesEncryption("zhangsan");
    ASSERT_FALSE(encrypted.empty());
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(dir), 0700u);
    const std::string key = ReadFile(path);
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find("zhangsan"), std::string::npos);
    EXPECT_EQ(QDir(QString::fromStdString(dir)).entryList(QDir::Files | QDir::Hidden),
              QStringList{"credential.key"}); // no temporary file left

    // A second encryption must find the key and leave the file as it is, or text encrypted earlier
    // would be lost.
    KvCryptoUtility::AesEncryption("again");
    EXPECT_EQ(ReadFile(path), key);
}

TEST_F(CryptoTest, AKeyFileOfTheWrongSizeIsNeverReplaced)
{
    // One too short, one a byte too long and one empty; the empty file counts as a wrong size, not
    // as a missing key to be made.
    for (const std::string& bytes : {std::string(16, 'k'), std::string(33, 'k'), std::string()}) {
        const std::string path = KeyFile("short" + std::to_string(bytes.size()) + ".key");
        WriteKeyFile(path, bytes, 0600);
        HostStatus::SetCredentialKeyFile(path);
        EXPECT_EQ(KvCryptoUtility::AesEncryption("secret"), "") << bytes.size();
        // The 64 letters are correct Base64 for 48 bytes, so the text itself is well formed and
        // the call has reason to need the key.
        EXPECT_EQ(KvCryptoUtility::AesDecryption("kv1:" + std::string(64, 'A')), "") << bytes.size();
        EXPECT_EQ(ReadFile(path), bytes);
    }
}

TEST_F(CryptoTest, AKeyFileOthersCanReadIsNotUsed)
{
    const std::string path = KeyFile("open.key");
    // The length is right, so the mode is the one thing wrong with this file.
    WriteKeyFile(path, std::string(32, 'k'), 0644);
    HostStatus::SetCredentialKeyFile(path);
    EXPECT_EQ(KvCryptoUtility::AesEncryption("secret"), "");
    EXPECT_EQ(ReadFile(path), std::string(32, 'k'));
}

TEST_F(CryptoTest, AnExistingKeyFileIsUsedAsItIs)
{
    const std::string path = KeyFile("given.key");
    WriteKeyFile(path, std::string(32, '\x5a'), 0600);
    HostStatus::SetCredentialKeyFile(path);
    const std::string encrypted = KvCryptoUtility::AesEncryption("secret");
    ASSERT_FALSE(encrypted.empty());
    EXPECT_EQ(ReadFile(path), std::string(32, '\x5a'));
    EXPECT_EQ(KvCryptoUtility::AesDecryption(encrypted), "secret");
}

// A key file that cannot serve stays as it is and unused, and the host hears
// once which file it is and why, so a user can mend it.
struct UnusableKey
{
    // Also ends the name of the generated test, so it must be unique and hold letters, digits or
    // underscores.
    const char* Name;
    // Puts something unusable in the test's folder; gives the key file's path.
    std::function<std::string(const std::string& dir)> Make;
    // A part of the expected reason; the test searches for it inside the full message.
    const char* Reason;
    bool NeedsRoot = false;
};

void PrintTo(const UnusableKey& c, std::ostream* os) { *os << c.Name; }

class UnusableKeyTest : public CryptoTest, public ::testing::WithParamInterface<UnusableKey>
{
protected:
    void TearDown() override
    {
        // The sink refers to a local vector of the test body. Taking it off here works even when
        // an ASSERT has ended the body early.
        HostStatus::SetCredentialKeyProblemSink(nullptr);
        CryptoTest::TearDown();
    }
};

// Gives the path back so that calls can be nested in the cases below. It uses EXPECT because
// ASSERT needs a function that returns void.
std::string WriteFile(const std::string& path, std::size_t size, mode_t mode)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'k');
    EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
    return path;
}

TEST_P(UnusableKeyTest, IsRefusedAndToldOnceWithItsReason)
{
    const UnusableKey& c = GetParam();
    if (c.NeedsRoot && geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    // Some cases call mkfifo or symlink, which do not create folders.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_dir)));
    const std::string path = c.Make(m_dir);
    HostStatus::SetCredentialKeyFile(path);
    struct stat before
    {
    };
    // lstat looks at a symbolic link itself and not at its target. For a path below a plain file
    // it fails, and the comparison at the end is then skipped.
    const bool existed = lstat(path.c_str(), &before) == 0;

    std::vector<std::pair<std::string, std::string>> told;
    HostStatus::SetCredentialKeyProblemSink(
        [&](const std::string& file, const std::string& reason) { told.emplace_back(file, reason); });
    EXPECT_EQ(KvCryptoUtility::AesEncryption("zhangsan"), "");
    EXPECT_EQ(KvCryptoUtility::AesEncryption("secret"), "");
    EXPECT_EQ(KvCryptoUtility::AesDecryption("kv1:" + std::string(64, 'A')), "");

    // Three uses of the key, two to encrypt and one to decrypt, give one report.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, path);
    EXPECT_NE(told[0].second.find(c.Reason), std::string::npos) << told[0].second;
    if (existed)
    {
        struct stat after
        {
        };
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        // The same inode shows that the file was not deleted and made again under its old name.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

// Apart from its one fault a case is kept usable where it can be: the open file has 32 bytes, and
// the files of wrong length are closed to others.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableKeyTest,
    ::testing::Values(UnusableKey{"OpenToOthers",
                                  [](const std::string& dir) { return WriteFile(dir + "/k", 32, 0644); },
                                  "others may use it (mode 0644"},
                      UnusableKey{"TooShort", [](const std::string& dir) { return WriteFile(dir + "/k", 16, 0600); },
                                  "it is 16 bytes long; a key is 32"},
                      UnusableKey{"TooLong", [](const std::string& dir) { return WriteFile(dir + "/k", 33, 0600); },
                                  "it is 33 bytes long"},
                      UnusableKey{"SymbolicLink",
                                  [](const std::string& dir) {
                                      const std::string path = dir + "/k";
                                      // The target is a good key file, so the link is what must be
                                      // refused.
                                      EXPECT_EQ(symlink(WriteFile(dir + "/real", 32, 0600).c_str(), path.c_str()), 0);
                                      return path;
                                  },
                                  "it is a symbolic link"},
                      UnusableKey{"Folder",
                                  [](const std::string& dir) {
                                      EXPECT_TRUE(QDir().mkpath(QString::fromStdString(dir + "/k")));
                                      return dir + "/k";
                                  },
                                  "it is a folder"},
                      UnusableKey{"Fifo",
                                  [](const std::string& dir) {
                                      // Opening a FIFO for reading normally waits for a writer, so
                                      // a careless open would hang here instead of giving a
                                      // reason.
                                      EXPECT_EQ(mkfifo((dir + "/k").c_str(), 0600), 0);
                                      return dir + "/k";
                                  },
                                  "it is not a regular file"},
                      UnusableKey{"AnotherUsers",
                                  [](const std::string& dir) {
                                      const std::string path = WriteFile(dir + "/k", 32, 0600);
                                      EXPECT_EQ(chown(path.c_str(), 4242, 4242), 0);
                                      return path;
                                  },
                                  "it belongs to another user (uid 4242)", true},
                      UnusableKey{"UnderAFile",
                                  [](const std::string& dir) { return WriteFile(dir + "/file", 1, 0600) + "/k"; },
                                  "it cannot be opened (Not a directory)"}),
    [](const ::testing::TestParamInfo<UnusableKey>& info) { return std::string(info.param.Name); });

// Processes that make the key at the same moment end up with one key: each
// one's text decrypts with the key that stays on disk.
TEST_F(CryptoTest, RacingProcessesAgreeOnOneKey)
{
    for (int round = 0; round < 5; ++round) {
        // A path not used in earlier rounds, so the folder and the key both have to be made during
        // the race.
        const std::string path = KeyFile("race" + std::to_string(round) + "/credential.key");
        HostStatus::SetCredentialKeyFile(path);
        // Serves as the starting gate: nothing is written to it, and the children wait in read
        // until its write end is closed everywhere.
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        std::vector<std::pair<pid_t, int>> children;
        for (int i = 0; i < 4; ++i) {
            int out[2];
            ASSERT_EQ(pipe(out), 0);
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // Each child must close its inherited copy, or its own read would never see the
                // end of the pipe.
                close(start[1]);
                char go;
                if (read(start[0], &go, 1) < 0)
                    _exit(2);
                const std::string text = KvCryptoUtility::AesEncryption("child " + std::to_string(i));
                // "child 0" becomes 52 characters, few enough to fit in the pipe while the parent
                // is not reading yet.
                const bool ok = write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
                // Leaves without running the exit handlers and stream flushes that the child
                // inherited from the test program.
                _exit(ok ? 0 : 1);
            }
            // Closed before the next fork, so no later child holds this write end and the parent's
            // read can reach the end.
            close(out[1]);
            children.emplace_back(pid, out[0]);
        }
        close(start[0]);
        close(start[1]); // all children start together
        for (int i = 0; i < 4; ++i) {
            const auto [pid, fd] = children[static_cast<std::size_t>(i)];
            std::string text;
            char buffer[512];
            ssize_t n;
            while ((n = read(fd, buffer, sizeof buffer)) > 0)
                text.append(buffer, static_cast<std::size_t>(n));
            close(fd);
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            // The parent has not used the key in this round, so it has to take the one left on
            // disk.
            EXPECT_EQ(KvCryptoUtility::AesDecryption(text), "child " + std::to_string(i)) << "round " << round;
        }
        EXPECT_EQ(ModeOf(path), 0600u);
    }
}

} // namespace
