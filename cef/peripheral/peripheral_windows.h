// Opening the peripheral windows over the main window. Each exists once: a
// second request brings the open one to the front.
#pragma once

#include <string>

#include "platform/os/win_types.h"

class AboutForm;
class FeedbackForm;
class SettingForm;
class SwiperForm;

// Fake-modal over the main window (disabled until the window closes).
AboutForm* ShowAboutWindow(HWND main_window);
SettingForm* ShowSettingsWindow(HWND main_window);
// Also sends the usage event "点击反馈" (type 6, id 49).
FeedbackForm* ShowFeedbackWindow(HWND main_window, int type, int problem_type);

// The carousel over the main window: `images` is {"src": [URL, ...]} and
// `index` the picture to start with. A list without pictures or an index
// outside it opens nothing (null); an open carousel is replaced. Answers the
// image window.
SwiperForm* ShowCarousel(HWND main_window, const std::string& images, int index);
