#include "cef/main_window/main_tab.h"

namespace {

constexpr MainTab kTabs[kMainTabCount] = {
    {0, kTabRecommend, u"opt_recommend", u"quellora/"},
    {1, kTabGame, u"opt_game", u"quelloragame/"},
    {2, kTabOffice, u"opt_office", u"quelloraoffice/"},
    {3, kTabAll, u"opt_all", u"quellora/cate24981.html"},
    {4, kTabPdfConvert, u"opt_pdf_convert", u"quellora/pdf.html"},
    {5, kTabPpt, u"opt_ppt", u"quellora/ppt.html"},
    {6, kTabUpdate, u"opt_update", u"quellora/upgrade.html"},
    {7, kTabUninstall, u"opt_uninstall", nullptr},
    {8, kTabClean, u"opt_clean", nullptr},
    {9, kTabNecessary, u"opt_necessary", u"quellorabibei/"},
};

}  // namespace

const MainTab* MainTabAt(int index) {
  if (index < 0 || index >= kMainTabCount) return nullptr;
  return &kTabs[index];
}

const MainTab* MainTabById(MainTabId id) {
  for (const MainTab& tab : kTabs)
    if (tab.id == id) return &tab;
  return nullptr;
}
