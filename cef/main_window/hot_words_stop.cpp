#include "cef/main_window/hot_words_stop.h"

#include "cef/discovery/hot_word_cfg_mgr.h"

void StopHotWordsForExit() { CHotWordCfgMgr::GetInstance().Stop(); }
