// A user's road with a torrent file: a second start of the program with the
// path of a ".torrent" file has the running window's add-download dialog
// show the torrent; 立即下载 hands it to the download engine, which fetches
// the content from the torrent's web seed on the local catalogue server and
// checks its pieces; its completion notice reaches the window, which shows
// the file in the file manager.
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/user_road.h"
#include "tests/support/torrent_file.h"

namespace {

using namespace road;

// The torrent's name in the add-download dialog's torrent page, right of its
// icon (relative to the dialog's top left), and the colour of its text.
constexpr Point kTorrentName{88, 157};
constexpr int kTorrentNameWidth = 250;
constexpr int kTorrentNameHeight = 36;
constexpr Rgb kNameText{0x33, 0x3a, 0x44};

TEST_F(UserRoad, ASecondStartWithATorrentFileDownloadsItsContentThroughTheEngineDialog) {
  AddEngine();
  // The content: a picture of the demo site, several pieces long with a short
  // last one, under a name of its own in the torrent.
  const std::string content = e2e::ReadAll(OM_SOURCE_DIR "/demo/carousel/shots/editor_main.png");
  ASSERT_GT(content.size(), 3 * 16384u);
  ASSERT_NE(content.size() % 16384, 0u);
  const std::string downloads = world_.file("prefix") + "/Users/" + UserName() + "/Downloads";
  std::filesystem::create_directories(downloads);
  const std::string web_seed = server_.base_url() + "/carousel/shots/editor_main.png";
  std::ofstream(downloads + "/编辑器截图.torrent", std::ios::binary)
      << testsupport::OneFileTorrent("编辑器截图.png", content, web_seed);

  StartAndSeeHome();
  e2e::ProgramRun second(world_, {"C:\\Users\\" + UserName() + "\\Downloads\\编辑器截图.torrent"}, std::nullopt,
                         Environment());
  EXPECT_EQ(second.Wait(), 0) << second.Errors();

  // The running window's dialog opened on its torrent page with the file's
  // name shown.
  std::string dialog = WaitForAddDownloadDialog();
  ASSERT_FALSE(dialog.empty()) << "no add-download dialog";
  auto name_pixels = [&] {
    e2e::WindowPlace place = e2e::PlaceOfWindow(dialog);
    return e2e::CountColourOnScreen(place.x + kTorrentName.x, place.y + kTorrentName.y, kTorrentNameWidth,
                                    kTorrentNameHeight, kNameText, 40);
  };
  EXPECT_TRUE(WaitUntil([&] { return name_pixels() > 40; }, kPatience)) << "the dialog shows no torrent name";
  MainWindowOnScreen::Screenshot(::testing::TempDir() + "/road-torrent-dialog.png");

  // 立即下载: the engine takes the torrent, its web seed gives the pieces,
  // and its notice has the window show the file.
  ClickInWindow(dialog, kDownloadNow);
  EXPECT_TRUE(WaitUntil([&] { return ShownAddDownloadDialog().empty(); }, kPatience)) << "the dialog stayed open";
  EXPECT_TRUE(WaitUntilShownInFileManager("编辑器截图.png"))
      << e2e::ReadAll(world_.stand_ins() + "/explorer.exe.log") << run_->Log();
  std::string file = DownloadFolder() + "/编辑器截图.png";
  ASSERT_TRUE(std::filesystem::exists(file)) << "the engine wrote no file";
  EXPECT_TRUE(e2e::ReadAll(file) == content) << "the downloaded bytes differ from the served file";
  EXPECT_TRUE(run_->WaitForLog("download engine: notice")) << run_->Log();
  EndEngine();
}

}  // namespace
