// Updater's numbered pictures: the wizard's watermark (134) and header
// (135), the title bitmaps of the message dialogs (155 to 158) and of the
// proxy credentials dialog (168), the about box's banner (139) and pictures
// (171, 172), the language dialog's flag bitmap (163), the icons of the
// restore dialog (160) and the log viewer (167), the program icon (106), the
// tray's icons (110 error, 111 ready, the animations 112-116 checking,
// 117-120 downloading, 121-128 installing) and the tray menu's about
// pictures (141, 142). All are drawn here for this program, once, and kept.
#pragma once

#include <QIcon>
#include <QImage>

#include <string>

namespace UpdaterBitmaps {

constexpr int kIconProgram = 106;
constexpr int kBitmapWatermark = 134;
constexpr int kBitmapHeader = 135;
constexpr int kBitmapAboutBanner = 139;
constexpr int kBitmapConfirmTitle = 155;
constexpr int kBitmapErrorTitle = 156;
constexpr int kBitmapInfoTitle = 157;
constexpr int kBitmapWarningTitle = 158;
constexpr int kBitmapAboutPicture = 171;
constexpr int kBitmapAboutPicture2 = 172;
constexpr int kBitmapLanguage = 163;
constexpr int kBitmapProxyAuthTitle = 168;
constexpr int kIconRestore = 160;
constexpr int kIconLogViewer = 167;
constexpr int kIconTrayError = 110;
constexpr int kIconTrayReady = 111;
constexpr int kIconCheckingFirst = 112;
constexpr int kIconCheckingLast = 116;
constexpr int kIconDownloadingFirst = 117;
constexpr int kIconDownloadingLast = 120;
constexpr int kIconInstallingFirst = 121;
constexpr int kIconInstallingLast = 128;
constexpr int kBitmapAboutItem = 141;
constexpr int kBitmapAboutItemChecked = 142;

// A null image (icon) for a number that names none.
QImage GetBitmap(int id);
QIcon GetIcon(int id);

// The picture of a bitmap file when it loads and has exactly this size;
// else the numbered bitmap.
QImage LoadSizedBitmap(const std::string& file, int width, int height, int fallbackId);

// The big window icon: the settings' ICON file at 64 x 64 when it loads,
// else icon 106.
QIcon GetBigWindowIcon();

}  // namespace UpdaterBitmaps
