// The rules of the peripheral windows that need no window: the version
// reply, picture sizes, the loading ring, folders, feedback texts and the
// question replies.
#include <gtest/gtest.h>

#include "cef/peripheral/about_form.h"
#include "cef/peripheral/download_folder.h"
#include "cef/peripheral/feedback_text.h"
#include "cef/peripheral/picture_fit.h"
#include "cef/peripheral/question_item.h"
#include "cef/peripheral/question_service.h"
#include "cef/peripheral/swiper_form.h"
#include "cef/peripheral/swiper_loading_thread.h"
#include "cef/peripheral/version_check.h"
#include "platform/os/text.h"

namespace {

// An update is offered only when the status is exactly "SUCCESS" (case matters), the version is a
// JSON number above the caller's own, and files is a non-empty array. An equal version (100
// against 100), a version sent as text and an object in place of the array each refuse, as do
// broken and empty replies.
TEST(VersionReply, OnlyASuccessWithAHigherVersionAndFilesOffersAnUpdate) {
  struct Case {
    const char* reply;
    bool newer;
  } cases[] = {
      {R"({"status":"SUCCESS","version":101,"files":[{"name":"a"}]})", true},
      {R"({"status":"SUCCESS","version":101,"files":[]})", false},
      {R"({"status":"success","version":101,"files":[{"name":"a"}]})", false},
      {R"({"status":"SUCCESS","version":100,"files":[{"name":"a"}]})", false},
      {R"({"status":"SUCCESS","version":"101","files":[{"name":"a"}]})", false},
      {R"({"status":"SUCCESS","version":101})", false},
      {R"({"status":"SUCCESS","version":101,"files":{"a":1}})", false},
      {"not json", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplyOffersNewerVersion(c.reply, 100), c.newer) << c.reply;
  EXPECT_EQ(VersionQueryPath(1025, 100), "/client/queryversion?softid=1025&version=100&type=1");
}

TEST(PictureFit, ShrinksWideAndTallPicturesAndEnlargesNarrowOnes) {
  struct Case {
    PictureSize picture, shown;
  } cases[] = {
      {{1600, 1200}, {800, 600}}, {{1000, 900}, {800, 720}}, {{250, 100}, {500, 200}},
      {{150, 100}, {450, 300}},   {{100, 1000}, {135, 1350}}, {{640, 400}, {640, 400}},
      {{300, 300}, {300, 300}},   {{0, 0}, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitPictureSize(c.picture), c.shown) << c.picture.width << "x" << c.picture.height;
}

TEST(LoadingRing, CountsInStepsOfThreeAndStartsAgainAbove100) {
  std::vector<int> values;
  int counter = 0;
  // Each result is fed back as the next input, so index i holds 3 * (i + 1) until the restart.
  // Index 32 gives 99 and index 33 gives 102. The value above 100 is itself handed out, and only
  // the call after it starts again at 3.
  for (int i = 0; i < 36; ++i) values.push_back(counter = SwiperLoadingThread::NextValue(counter));
  EXPECT_EQ(values.front(), 3);
  EXPECT_EQ(values[32], 99);
  EXPECT_EQ(values[33], 102);
  EXPECT_EQ(values[34], 3);
}

// Zero and -1 mean different things: an empty src array is a valid list of no pictures, while -1
// marks text that is no object holding a src array. A caller must not treat both as "nothing to
// show".
TEST(CarouselImages, CountsTheSourceListOrRefusesTheText) {
  EXPECT_EQ(CarouselImageCount(R"({"src":["a","b","c"]})"), 3);
  EXPECT_EQ(CarouselImageCount(R"({"src":[]})"), 0);
  EXPECT_EQ(CarouselImageCount(R"({"src":"a"})"), -1);
  EXPECT_EQ(CarouselImageCount(R"(["a"])"), -1);
  EXPECT_EQ(CarouselImageCount(""), -1);
}

TEST(DownloadFolder, APickedFolderGetsOneTrailingBackslash) {
  // A drive root already ends in a backslash and must not get a second one.
  EXPECT_EQ(StoredFormOfPickedFolder(u"D:\\"), u"D:\\");
  EXPECT_EQ(StoredFormOfPickedFolder(u"D:\\Downloads"), u"D:\\Downloads\\");
  // An empty path stays empty; adding a backslash would turn "nothing picked" into a path.
  EXPECT_EQ(StoredFormOfPickedFolder(u""), u"");
  // A folder that does not exist gives no value at all, which keeps it apart from a disk with zero
  // bytes free.
  EXPECT_FALSE(FreeBytesOfFolder(u"C:\\no such folder\\at all\\").has_value());
}

TEST(AboutPages, EachButtonOpensItsPageOfTheCatalogue) {
  EXPECT_TRUE(AboutPageUrl(u"btn_website").ends_with(u"/"));
  EXPECT_TRUE(AboutPageUrl(u"btn_user").ends_with(u"/quellora/userlicense.html"));
  EXPECT_TRUE(AboutPageUrl(u"btn_privacy").ends_with(u"/quellora/privacypolicy.html"));
  // A control that is not one of the page buttons gives an empty address, so callers can tell that
  // there is nothing to open.
  EXPECT_EQ(AboutPageUrl(u"soft_name"), u"");
}

// Builds a form entry for the feedback tests. Only type 2 gets the install label; every other id,
// even 0, gets the "other" label, so the label says nothing about whether the id is valid.
FeedbackInput Input(int type_id, std::u16string name, std::u16string content, std::u16string contact) {
  FeedbackInput input;
  input.type_id = type_id;
  input.type_name = type_id == 2 ? u"软件下载安装" : u"其它问题";
  input.soft_name = std::move(name);
  input.content = std::move(content);
  input.contact_kind = u"电话";
  input.contact = std::move(contact);
  return input;
}

TEST(FeedbackInputCheck, RefusesWhatIsMissingOrTooLong) {
  // The lengths sit on both sides of each limit: 100 passes and 101 fails for the name, 500 passes
  // and 501 fails for the content. An empty refusal means the input is accepted. The type 4 rows
  // pass with an empty software name, so the name is demanded for type 2 but not for type 4.
  std::u16string n100(100, u'名'), n101(101, u'名'), c500(500, u'内'), c501(501, u'内');
  struct Case {
    FeedbackInput input;
    std::u16string refusal;
  } cases[] = {
      {Input(0, u"", u"abc", u"123"), u"请选择问题标签"},
      {Input(2, u"", u"abc", u"123"), u"软件名称为空或超过100字数"},
      {Input(2, n101, u"abc", u"123"), u"软件名称为空或超过100字数"},
      {Input(2, n100, u"abc", u"123"), u""},
      {Input(4, u"", c500, u"123"), u""},
      {Input(4, u"", c501, u"123"), u"内容为空或超过500字数"},
      {Input(4, u"", u"", u"123"), u"内容为空或超过500字数"},
      {Input(4, u"", u"abc", u""), u"联系方式为空或超过100字数"},
      {Input(4, u"", u"abc", std::u16string(101, u'1')), u"联系方式为空或超过100字数"},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckFeedbackInput(c.input), c.refusal) << os::Utf16ToUtf8(c.refusal);
}

TEST(FeedbackTexts, CarryTheTagTheSoftwareNameAndTheContactKind) {
  FeedbackInput other = Input(4, u"", u"abc", u"123");
  EXPECT_EQ(FeedbackContentText(other), u"[其它问题]abc");
  EXPECT_EQ(FeedbackContactText(other), u"[电话]123");
  FeedbackInput install = Input(2, u"画图", u"装不上", u"123");
  // The software name gets a tag of its own between the type tag and the content; the type 4 text
  // above has no such tag.
  EXPECT_EQ(FeedbackContentText(install), u"[软件下载安装][软件名称：画图]装不上");
  EXPECT_EQ(FindFeedbackTag(u"opt_update")->type_id, 6);
  EXPECT_TRUE(FindFeedbackTag(u"opt_notinstall")->asks_soft_name);
  // An unknown option name gives a null pointer, so a caller has to check before reading the tag.
  EXPECT_EQ(FindFeedbackTag(u"opt_question"), nullptr);
  EXPECT_TRUE(FeedbackPrompt(FindFeedbackTag(u"opt_recommend"), u"8001").ends_with(u"客户QQ：8001"));
}

TEST(FeedbackTexts, ALongChineseTextIsCutAtAWholeCharacter) {
  // 600 two-byte characters and the x make 1201 bytes. The 1022 bytes kept are 511 whole
  // characters; a cut at an odd byte would leave half a character that could not be converted
  // back.
  std::string field = FeedbackField(std::u16string(600, u'中') + u"x");
  EXPECT_EQ(field.size(), 1022u);  // two bytes a character in the system code page
  EXPECT_EQ(os::AnsiToUtf16(field), std::u16string(511, u'中'));
  EXPECT_EQ(FeedbackField(u"[其它问题]abc"), os::Utf16ToAnsi(u"[其它问题]abc"));
}

TEST(FeedbackTexts, AReportTooLongForTheSignedRequestDoesNotFit) {
  EXPECT_TRUE(FeedbackRequestFits(4, "[abc]short", "[QQ]1"));
  // 300 characters are 600 bytes, which FeedbackField leaves uncut, yet the request is refused.
  // The request's limit is therefore tighter than the field's, and passing the one does not imply
  // passing the other.
  EXPECT_FALSE(FeedbackRequestFits(4, FeedbackField(std::u16string(300, u'中')), "[QQ]1"));
}

// A bad entry does not drop the list or shift its neighbours: the third category has no id and a
// numeric name, and still arrives with id 0 and an empty name. Empty text, or an object where the
// list should be, gives an empty result.
TEST(QuestionReplies, ListsAreReadEntryByEntry) {
  auto categories = ParseQuestionCategories(
      uR"({"list":[{"id":7,"name":"下载问题"},{"id":4294967297,"name":"安装"},{"name":5}]})");
  ASSERT_EQ(categories.size(), 3u);
  EXPECT_EQ(categories[0].id, 7);
  EXPECT_EQ(categories[0].name, u"下载问题");
  // 4294967297 is 2^32 + 1, so what remains is 1.
  EXPECT_EQ(categories[1].id, 1);  // the low 32 bits
  EXPECT_EQ(categories[2].id, 0);
  EXPECT_EQ(categories[2].name, u"");
  auto questions = ParseQuestionList(uR"({"list":[{"title":"为什么","content":"因为"}]})");
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].title, u"为什么");
  EXPECT_EQ(questions[0].content, u"因为");
  EXPECT_TRUE(ParseQuestionList(u"").empty());
  EXPECT_TRUE(ParseQuestionCategories(uR"({"list":{}})").empty());
}

// The height is 20 plus 20 for each started block of 30 characters: none gives 20, 30 fill one
// block and give 40, and the 31st starts a second block and gives 60.
TEST(QuestionRows, AnswerHeightGrowsWithEveryStartedThirtyUnits) {
  EXPECT_EQ(EstimatedAnswerHeight(u""), 20);
  EXPECT_EQ(EstimatedAnswerHeight(std::u16string(30, u'a')), 40);
  EXPECT_EQ(EstimatedAnswerHeight(std::u16string(31, u'a')), 60);
}

}  // namespace
