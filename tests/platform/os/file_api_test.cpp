#include "platform/os/fileapi.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/devices.h"
#include "platform/os/error_text.h"
#include "platform/os/files.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"
#include "tests/platform/os/host_bytes.h"
#include "tests/support/prefix.h"

namespace {

using testsupport::TempPrefix;

std::vector<std::string> HostNames(const std::string& folder) {
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

HANDLE Open(const char16_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
  return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}

TEST(CreateFile, ErrorsAndDispositions) {
  TempPrefix prefix;
  ASSERT_TRUE(os::CreateFolderTree(u"C:\\d"));
  WriteBytes(prefix / "d/file.txt", "old");
  WriteBytes(prefix / "d/ro.txt", "ro");
  ::chmod((prefix / "d/ro.txt").c_str(), 0444);
  struct Case {
    const char16_t* path;
    DWORD access;
    DWORD disposition;
    DWORD flags;
    bool opens;
    DWORD error;  // the last error after the call
  };
  const Case cases[] = {
      {u"C:\\d\\missing.txt", GENERIC_READ, OPEN_EXISTING, 0, false, ERROR_FILE_NOT_FOUND},
      {u"C:\\nodir\\missing.txt", GENERIC_READ, OPEN_EXISTING, 0, false, ERROR_PATH_NOT_FOUND},
      {u"C:\\nodir\\new.txt", GENERIC_WRITE, CREATE_ALWAYS, 0, false, ERROR_PATH_NOT_FOUND},
      {u"Q:\\file.txt", GENERIC_READ, OPEN_EXISTING, 0, false, ERROR_PATH_NOT_FOUND},
      {u"C:\\D\\FILE.TXT", GENERIC_READ | GENERIC_WRITE, CREATE_NEW, 0, false, ERROR_FILE_EXISTS},
      {u"C:\\d", GENERIC_READ, OPEN_EXISTING, 0, false, ERROR_ACCESS_DENIED},
      {u"C:\\d\\", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, true, ERROR_SUCCESS},
      {u"C:\\d\\ro.txt", GENERIC_WRITE, OPEN_EXISTING, 0, false, ERROR_ACCESS_DENIED},
      {u"C:\\d\\ro.txt", GENERIC_WRITE, CREATE_ALWAYS, 0, false, ERROR_ACCESS_DENIED},
      {u"C:\\d\\ro.txt", GENERIC_READ, OPEN_EXISTING, 0, true, ERROR_SUCCESS},
      {u"C:\\d\\file.txt", GENERIC_READ, OPEN_ALWAYS, 0, true, ERROR_ALREADY_EXISTS},
      {u"C:\\d\\file.txt", GENERIC_WRITE, CREATE_ALWAYS, 0, true, ERROR_ALREADY_EXISTS},
      {u"C:\\d\\made.txt", GENERIC_WRITE, CREATE_ALWAYS, 0, true, ERROR_SUCCESS},
      {u"C:\\d\\settings.ini", GENERIC_READ | GENERIC_WRITE, CREATE_NEW, 0, true, ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::Utf16ToUtf8(c.path));
    SetLastError(12345);
    HANDLE h = Open(c.path, c.access, FILE_SHARE_READ | FILE_SHARE_WRITE, c.disposition, c.flags);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(), c.error);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
  }
  EXPECT_EQ(ReadBytes(prefix / "d/file.txt"), "");  // CREATE_ALWAYS emptied it
  EXPECT_EQ(ReadBytes(prefix / "d/ro.txt"), "ro");
  EXPECT_TRUE(std::filesystem::exists(prefix / "d/settings.ini"));
}

// The JSON writer's open: CREATE_ALWAYS, one write, SetEndOfFile, close. The
// old content stays in place until the handle is closed, and no sibling is
// left behind.
TEST(CreateFile, CreateAlwaysReplacesTheFileWhenClosed) {
  TempPrefix prefix;
  ASSERT_TRUE(os::CreateFolderTree(u"C:\\data\\ravuzuz"));
  WriteBytes(prefix / "data/ravuzuz/updatelist.dat", "old content that is long");
  ::chmod((prefix / "data/ravuzuz/updatelist.dat").c_str(), 0640);
  HANDLE h = Open(u"C:\\Data\\Ravuzuz\\UpdateList.dat", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::string json = "\xEF\xBB\xBF{\"a\":1}";
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h, json.data(), static_cast<DWORD>(json.size()), &done, nullptr));
  EXPECT_EQ(done, json.size());
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), json.size());
  EXPECT_EQ(ReadBytes(prefix / "data/ravuzuz/updatelist.dat"), "old content that is long");
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_EQ(ReadBytes(prefix / "data/ravuzuz/updatelist.dat"), json);
  EXPECT_EQ(HostNames(prefix / "data/ravuzuz"), std::vector<std::string>{"updatelist.dat"});
  struct stat st;
  ASSERT_EQ(::stat((prefix / "data/ravuzuz/updatelist.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // An empty document leaves a zero-byte file.
  h = Open(u"C:\\data\\ravuzuz\\empty.dat", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_TRUE(std::filesystem::exists(prefix / "data/ravuzuz/empty.dat"));
  EXPECT_EQ(std::filesystem::file_size(prefix / "data/ravuzuz/empty.dat"), 0u);
}

// The residue library loader: size, an 80-byte header, a seek, the payload;
// a read past the end is short, not an error.
TEST(CreateFile, ReadsSeeksAndShortReads) {
  TempPrefix prefix;
  std::string bytes(80, 'h');
  bytes += "payload";
  WriteBytes(prefix / "lib.dat", bytes);
  HANDLE h = Open(u"c:\\LIB.dat", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), bytes.size());
  EXPECT_EQ(high, 0u);
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, static_cast<LONGLONG>(bytes.size()));
  char header[80];
  DWORD done = 0;
  ASSERT_TRUE(ReadFile(h, header, 80, &done, nullptr));
  EXPECT_EQ(done, 80u);
  EXPECT_EQ(SetFilePointer(h, 83, nullptr, FILE_BEGIN), 83u);
  char rest[16] = {};
  ASSERT_TRUE(ReadFile(h, rest, sizeof(rest), &done, nullptr));
  EXPECT_EQ(std::string(rest, done), "load");
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 83u);
  EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_FALSE(WriteFile(h, "x", 1, &done, nullptr));  // opened for reading only
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_FALSE(ReadFile(h, rest, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(CreateFile, SharingBetweenOpens) {
  constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
  struct Case {
    const char* name;
    DWORD access1, share1, disposition1;
    DWORD access2, share2, disposition2;
    bool second_opens;
  };
  const Case cases[] = {
      {"two scans write localCache.dat", W, SR, CREATE_ALWAYS, W, SR, CREATE_ALWAYS, false},
      {"a reader while a writer holds it", W, SR, CREATE_ALWAYS, R, SR, OPEN_EXISTING, false},
      {"a writer while a reader holds it", R, SR, OPEN_EXISTING, W, SR, OPEN_EXISTING, false},
      {"two readers", R, SR, OPEN_EXISTING, R, SR, OPEN_EXISTING, true},
      {"a reader that shares writing", R, SR | SW, OPEN_EXISTING, W, SR, OPEN_EXISTING, true},
      {"writers that share writing", W, SR | SW, OPEN_EXISTING, R, SR | SW, OPEN_EXISTING, true},
      {"no sharing at all", R, 0, OPEN_EXISTING, R, SR | SW, OPEN_EXISTING, false},
      {"an open for attributes only", 0, 0, OPEN_EXISTING, R, SR, OPEN_EXISTING, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempPrefix prefix;
    ASSERT_TRUE(os::CreateFolderTree(u"C:\\data\\ravuzuz"));
    WriteBytes(prefix / "data/ravuzuz/localCache.dat", "{}");
    HANDLE first = Open(u"C:\\data\\ravuzuz\\localCache.dat", c.access1, c.share1, c.disposition1);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = Open(u"c:\\DATA\\Ravuzuz\\LOCALCACHE.DAT", c.access2, c.share2, c.disposition2);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.second_opens);
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    } else {
      CloseHandle(second);
    }
    CloseHandle(first);
    second = Open(u"C:\\data\\ravuzuz\\localCache.dat", c.access2, c.share2, c.disposition2);
    EXPECT_NE(second, INVALID_HANDLE_VALUE) << "after the first handle closed";
    CloseHandle(second);
  }
}

TEST(DeleteFile, RefusesReadOnlyFilesFoldersAndOpenFiles) {
  TempPrefix prefix;
  ASSERT_TRUE(os::CreateFolderTree(u"C:\\dl\\sub"));
  WriteBytes(prefix / "dl/a.exe", "a");
  EXPECT_FALSE(DeleteFileW(u"C:\\dl\\none.exe"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileW(u"C:\\dl\\sub"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  HANDLE h = Open(u"C:\\dl\\a.exe", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(DeleteFileW(u"C:\\DL\\A.EXE"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(h);

  ASSERT_TRUE(SetFileAttributesW(u"C:\\dl\\a.exe", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(u"C:\\dl\\a.exe") & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(DeleteFileW(u"C:\\dl\\a.exe"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(std::filesystem::exists(prefix / "dl/a.exe"));
  ASSERT_TRUE(SetFileAttributesA("C:\\dl\\a.exe", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(u"C:\\dl\\a.exe"));
  EXPECT_FALSE(std::filesystem::exists(prefix / "dl/a.exe"));
}

TEST(MoveFile, RenamesAndReplacesOnlyWhenAsked) {
  TempPrefix prefix;
  ASSERT_TRUE(os::CreateFolderTree(u"C:\\dl\\sub"));
  WriteBytes(prefix / "dl/new.tmp", "new");
  WriteBytes(prefix / "dl/old.png", "old");
  EXPECT_FALSE(MoveFileExW(u"C:\\dl\\new.tmp", u"C:\\dl\\old.png", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(MoveFileExW(u"C:\\dl\\new.tmp", u"C:\\dl\\sub", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(MoveFileExW(u"C:\\dl\\none.tmp", u"C:\\dl\\x.png", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  HANDLE h = Open(u"C:\\dl\\old.png", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(MoveFileExW(u"C:\\dl\\new.tmp", u"C:\\DL\\OLD.PNG", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(h);

  EXPECT_TRUE(MoveFileExW(u"C:\\dl\\new.tmp", u"C:\\DL\\OLD.PNG", MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(std::filesystem::exists(prefix / "dl/new.tmp"));
  std::ifstream in(prefix / "dl/old.png");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "new");
  EXPECT_TRUE(MoveFileExW(u"C:\\dl\\old.png", u"C:\\dl\\sub\\moved.png", 0));
  EXPECT_TRUE(std::filesystem::exists(prefix / "dl/sub/moved.png"));
}

TEST(Attributes, FoldersFilesLinksAndMissingPaths) {
  TempPrefix prefix;
  ASSERT_TRUE(os::CreateFolderTree(u"C:\\P\\cef"));
  WriteBytes(prefix / "P/file.bin", std::string(1000, 'x'));
  std::filesystem::create_directory_symlink(prefix / "P/cef", prefix / "P/cef_link");
  EXPECT_EQ(GetFileAttributesW(u"C:\\p\\CEF\\"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(u"C:\\P\\cef_link"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(GetFileAttributesW(u"C:\\P\\file.bin") & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(GetFileAttributesW(u"C:\\P\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(u"C:\\none\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(u":\\x"), INVALID_FILE_ATTRIBUTES);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(u"C:\\P\\FILE.BIN", GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 1000u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_GT(data.ftLastWriteTime.dwHighDateTime, 0u);
}

TEST(Folders, CreateAndRemove) {
  TempPrefix prefix;
  EXPECT_TRUE(CreateDirectoryW(u"C:\\cef_temp\\", nullptr));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\CEF_TEMP", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\a\\b", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\a\\b\\c", nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::is_directory(prefix / "a/b/c"));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\A\\B", nullptr), ERROR_ALREADY_EXISTS);
  WriteBytes(prefix / "a/f", "x");
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\a\\f", nullptr), ERROR_FILE_EXISTS);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"a\\rel", nullptr), ERROR_BAD_PATHNAME);

  EXPECT_FALSE(RemoveDirectoryW(u"C:\\a\\b"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  std::filesystem::create_directory_symlink(prefix / "a/b", prefix / "link");
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\link"));
  EXPECT_TRUE(std::filesystem::is_directory(prefix / "a/b/c"));  // the target stays
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\a\\b\\c\\"));
  EXPECT_FALSE(std::filesystem::exists(prefix / "a/b/c"));
}

std::vector<std::u16string> FindAll(const char16_t* pattern, std::vector<DWORD>* attributes = nullptr) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(data.cFileName);
    if (attributes) attributes->push_back(data.dwFileAttributes);
  } while (FindNextFileW(find, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(find));
  return names;
}

TEST(FindFiles, NtfsOrderWithDotsFirst) {
  TempPrefix prefix;
  ASSERT_TRUE(os::CreateFolderTree(u"C:\\Start Menu\\Zeta"));
  for (const char* name : {"b.lnk", "A.lnk", "_x.lnk", "C.txt", "a1.lnk"})
    WriteBytes(prefix / ("Start Menu/" + std::string(name)), "x");
  std::vector<DWORD> attributes;
  auto names = FindAll(u"C:\\start menu\\*", &attributes);
  std::vector<std::u16string> expected = {u".",     u"..",    u"A.lnk", u"a1.lnk",
                                          u"b.lnk", u"C.txt", u"Zeta",  u"_x.lnk"};
  EXPECT_EQ(names, expected);
  ASSERT_EQ(attributes.size(), expected.size());
  EXPECT_EQ(attributes[0], FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(attributes[6], FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(attributes[2] & FILE_ATTRIBUTE_DIRECTORY, 0u);

  EXPECT_EQ(FindAll(u"C:\\Start Menu\\*.LNK"),
            (std::vector<std::u16string>{u"A.lnk", u"a1.lnk", u"b.lnk", u"_x.lnk"}));
  EXPECT_EQ(FindAll(u"C:\\Start Menu\\\\a?.lnk"), std::vector<std::u16string>{u"a1.lnk"});
  // A drive root lists no dots.
  auto root = FindAll(u"C:\\*");
  ASSERT_FALSE(root.empty());
  EXPECT_NE(root.front(), u".");

  WIN32_FIND_DATAW data;
  EXPECT_EQ(FindFirstFileW(u"C:\\Start Menu\\nothing*", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileW(u"C:\\No Folder\\*", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Devices, PipesAndOtherDevices) {
  HANDLE h = Open(u"\\\\.\\pipe\\NoSuchPipeHere", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  h = Open(u"\\\\.\\{ADAPTER}", 0, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // By default a device is a network adapter; every host has "lo".
  h = Open(u"\\\\.\\lo", 0, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  std::u16string asked;
  os::SetDeviceOpener([&asked](std::u16string_view name, DWORD) {
    asked = name;
    return os::NewHandle(std::make_shared<os::Event>(true, false));
  });
  h = Open(u"\\\\.\\{ADAPTER}", 0, FILE_SHARE_READ, OPEN_EXISTING);
  os::SetDeviceOpener(nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(asked, u"{ADAPTER}");
  CloseHandle(h);
}

}  // namespace

namespace {

// The engine start-up writes the system's text for a failed folder creation.
TEST(ErrorText, SystemMessagesForFailedCalls) {
  testsupport::TempPrefix prefix;
  ASSERT_FALSE(CreateDirectoryW(u"C:\\missing\\cef_temp\\", nullptr));
  WCHAR text[256];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           GetLastError(), 0, text, 256, nullptr);
  EXPECT_EQ(std::u16string(text, n), u"The system cannot find the path specified.\r\n");
  LPWSTR allocated = nullptr;
  n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                     ERROR_SHARING_VIOLATION, 0, reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::u16string(allocated, n).substr(0, 15), u"The process can");
  EXPECT_EQ(LocalFree(allocated), nullptr);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, text, 256, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, text, 10, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace

namespace {

// A write that fails (here: the file-size limit, as a full disk would) must
// not leave a half-written file in place of the old one.
TEST(CreateFile, AFailedWriteKeepsTheOldFile) {
  testsupport::TempPrefix prefix;
  WriteBytes(prefix / "downloadlist.dat", "the old list");
  HANDLE h = CreateFileW(u"C:\\downloadlist.dat", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string big(64, 'n');
  DWORD done = 0;
  BOOL ok = WriteFile(h, big.data(), static_cast<DWORD>(big.size()), &done, nullptr);
  DWORD error = GetLastError();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_DISK_FULL));
  CloseHandle(h);
  EXPECT_EQ(ReadBytes(prefix / "downloadlist.dat"), "the old list");
  for (const auto& name : HostNames(prefix.host())) EXPECT_EQ(name.rfind("downloadlist.dat.", 0), std::string::npos);
}

}  // namespace

namespace {

// The whole-file primitives take part in sharing as the JSON reader's and
// writer's opens would.
TEST(CreateFile, WholeFileCallsShareLikeOpens) {
  testsupport::TempPrefix prefix;
  ASSERT_TRUE(os::WriteFileAtomically(u"C:\\localCache.dat", "old"));
  HANDLE writer = CreateFileW(u"C:\\localCache.dat", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  std::string bytes;
  EXPECT_FALSE(os::ReadWholeFile(u"C:\\LOCALCACHE.DAT", bytes));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(os::WriteFileAtomically(u"C:\\localCache.dat", "second scan"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(writer);
  ASSERT_TRUE(os::WriteFileAtomically(u"C:\\localCache.dat", "new"));
  HANDLE reader = CreateFileW(u"C:\\localCache.dat", GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_TRUE(os::ReadWholeFile(u"C:\\localCache.dat", bytes));
  EXPECT_EQ(bytes, "new");
  EXPECT_FALSE(os::WriteFileAtomically(u"C:\\localCache.dat", "x"));
  CloseHandle(reader);
}

}  // namespace
