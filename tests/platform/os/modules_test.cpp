#include "platform/os/modules.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/last_error.h"
#include "platform/os/system_info.h"

namespace {

using IsWow64ProcessFn = BOOL (*)(HANDLE, BOOL*);
using GetNativeSystemInfoFn = void (*)(LPSYSTEM_INFO);
using RtlGetNtVersionNumbersFn = void (*)(DWORD*, DWORD*, DWORD*);

TEST(Modules, TheLookedUpFunctionsArePresentUnderEveryNameTheProgramUses) {
  HMODULE kernel = GetModuleHandleW(u"kernel32");
  ASSERT_NE(kernel, nullptr);
  EXPECT_EQ(GetModuleHandleW(u"kernel32.dll"), kernel);
  EXPECT_EQ(GetModuleHandleW(u"Kernel32.dll"), kernel);
  EXPECT_EQ(GetModuleHandleA("KERNEL32.DLL"), kernel);
  EXPECT_EQ(LoadLibraryW(u"C:\\Windows\\system32\\kernel32.dll"), kernel);

  auto wow64 = reinterpret_cast<IsWow64ProcessFn>(GetProcAddress(kernel, "IsWow64Process"));
  ASSERT_NE(wow64, nullptr);
  BOOL flag = FALSE;
  ASSERT_TRUE(wow64(reinterpret_cast<HANDLE>(-1), &flag));
  EXPECT_TRUE(flag);

  auto native = reinterpret_cast<GetNativeSystemInfoFn>(GetProcAddress(GetModuleHandleW(u"kernel32.dll"),
                                                                         "GetNativeSystemInfo"));
  ASSERT_NE(native, nullptr);
  SYSTEM_INFO info{};
  native(&info);
  EXPECT_EQ(info.u.s.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);

  HMODULE ntdll = LoadLibraryW(u"ntdll.dll");
  ASSERT_NE(ntdll, nullptr);
  EXPECT_NE(ntdll, kernel);
  auto versions = reinterpret_cast<RtlGetNtVersionNumbersFn>(GetProcAddress(ntdll, "RtlGetNtVersionNumbers"));
  ASSERT_NE(versions, nullptr);
  DWORD major = 0;
  versions(&major, nullptr, nullptr);
  EXPECT_EQ(major, 10u);
  EXPECT_TRUE(FreeLibrary(ntdll));
  EXPECT_EQ(GetModuleHandleW(u"ntdll.dll"), ntdll);  // system modules stay
}

TEST(Modules, MissingModulesAndFunctionsFailAsOnWindows) {
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleW(u"nosuch.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryA("nosuch"), nullptr);
  EXPECT_EQ(GetProcAddress(GetModuleHandleW(u"kernel32"), "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // Function names compare exactly, as on Windows.
  EXPECT_EQ(GetProcAddress(GetModuleHandleW(u"kernel32"), "iswow64process"), nullptr);
  HMODULE program = GetModuleHandleW(nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(GetModuleHandleW(u"Orlenmark.exe"), program);
  EXPECT_EQ(GetProcAddress(program, "IsWow64Process"), nullptr);
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&program)));
}

void StandIn() {}

TEST(Modules, OrdinalsRegisteredExportsAndTheHidingHook) {
  // A registration lasts for the process and none can be taken back: each
  // run of this test (repeated in one process) registers an ordinal and a
  // module nobody registered before.
  static UINT_PTR next_ordinal = 727;
  const UINT_PTR number = next_ordinal++;
  HMODULE shell = GetModuleHandleW(u"shell32");
  ASSERT_NE(shell, nullptr);
  const auto ordinal = reinterpret_cast<LPCSTR>(number);
  EXPECT_EQ(GetProcAddress(shell, ordinal), nullptr);
  os::RegisterExport("SHELL32.dll", "#" + std::to_string(number), &StandIn);
  EXPECT_EQ(GetProcAddress(shell, ordinal), &StandIn);

  os::HideExportForTesting("kernel32", "IsWow64Process", true);
  EXPECT_EQ(GetProcAddress(GetModuleHandleW(u"kernel32"), "IsWow64Process"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_NE(GetProcAddress(GetModuleHandleW(u"kernel32"), "GetNativeSystemInfo"), nullptr);
  os::HideExportForTesting("kernel32.dll", "IsWow64Process", false);
  EXPECT_NE(GetProcAddress(GetModuleHandleW(u"kernel32"), "IsWow64Process"), nullptr);

  const std::string fresh = "fresh" + std::to_string(number);
  EXPECT_EQ(LoadLibraryA(fresh.c_str()), nullptr);
  os::RegisterExport(fresh, "Go", &StandIn);  // a new module appears
  EXPECT_EQ(GetProcAddress(LoadLibraryA((fresh + ".DLL").c_str()), "Go"), &StandIn);
}

}  // namespace
