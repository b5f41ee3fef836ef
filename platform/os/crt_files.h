// The C runtime's file calls on Windows paths, as the program makes them:
// wide paths, and narrow paths in the ANSI code page. They live in namespace
// wincrt because fopen and remove are also the host C library's own.
//
// Windows rules kept: a read-only file cannot be opened for writing or
// removed (EACCES); remove refuses folders; _rmdir removes an empty folder, or
// a folder link as a link; _findfirst lists "." first and ".." second, then
// the entries in NTFS order, with _A_SUBDIR for folders and
// FILE_ATTRIBUTE_REPARSE_POINT for links; a trailing separator on a folder
// is accepted by _stat. Failures set errno as the Microsoft runtime does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string_view>

#include <sys/stat.h>

#include "platform/os/win_types.h"

namespace wincrt {

FILE* _wfopen(const WCHAR* path, const WCHAR* mode);
FILE* fopen(const char* ansi_path, const char* mode);
int _wremove(const WCHAR* path);
int remove(const char* ansi_path);
int _rmdir(const char* ansi_path);
int _wrmdir(const WCHAR* path);

#define _S_IFDIR 0x4000
#define _S_IFREG 0x8000
#define _S_IREAD 0x0100
#define _S_IWRITE 0x0080

// The host's <sys/stat.h> spells st_atime, st_mtime and st_ctime as macros
// for st_atim.tv_sec and so on; the same members here make both spellings
// work on this structure.
struct _stat_time {
  std::time_t tv_sec;
};
struct _stat {
  std::uint32_t st_dev;
  std::uint16_t st_ino;
  std::uint16_t st_mode;
  std::int16_t st_nlink;
  std::int16_t st_uid;
  std::int16_t st_gid;
  std::uint32_t st_rdev;
  std::int64_t st_size;
  _stat_time st_atim;
  _stat_time st_mtim;
  _stat_time st_ctim;
};
int _stat(const char* ansi_path, struct _stat* buffer);
int _wstat(const WCHAR* path, struct _stat* buffer);

#define _A_NORMAL 0x00
#define _A_RDONLY 0x01
#define _A_HIDDEN 0x02
#define _A_SYSTEM 0x04
#define _A_SUBDIR 0x10
#define _A_ARCH 0x20

struct _finddata_t {
  unsigned attrib;
  std::time_t time_create;
  std::time_t time_access;
  std::time_t time_write;
  std::uint32_t size;
  char name[MAX_PATH];
};
// A search handle, or -1 with errno ENOENT.
std::intptr_t _findfirst(const char* ansi_pattern, _finddata_t* data);
// 0, or -1 with errno ENOENT after the last entry.
int _findnext(std::intptr_t handle, _finddata_t* data);
int _findclose(std::intptr_t handle);

// C++ streams on wide paths, binary by default as the program opens them.
class ifstream : public std::ifstream {
 public:
  explicit ifstream(std::u16string_view path, std::ios::openmode mode = std::ios::binary);
};
class ofstream : public std::ofstream {
 public:
  explicit ofstream(std::u16string_view path,
                    std::ios::openmode mode = std::ios::binary | std::ios::trunc);
};

}  // namespace wincrt
