#pragma once
// The program's numbered resources. The original pictures do not exist: each program
// registers, at start-up, a drawing function (or an image) per bitmap and icon number, its
// string table, its dialog templates and its menu tables. LoadBitmap, LoadIcon, LoadString,
// CDialog and CMenu::LoadMenu look them up here.

#include <QImage>

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "framework/dialogs/DialogTemplate.h"
#include "framework/windows/Menu.h"
#include "framework/windows/WinDefs.h"

namespace korvane {

class CResources {
public:
    using Painter = std::function<QImage()>;

    // A bitmap is drawn once, on first use, and kept.
    static void AddBitmap(UINT id, Painter draw);
    static void AddBitmap(UINT id, const QImage& image);
    static void AddIcon(UINT id, Painter draw);
    static void AddString(UINT id, std::string text);
    // The template (and its rows) must outlive the program's use of it: keep it static.
    static void AddDialog(const DialogTemplate& dialog);
    static void AddMenu(UINT id, std::span<const MENUTEMPLATEITEM> items);

    static std::optional<QImage> Bitmap(UINT id);
    static std::optional<QImage> Icon(UINT id);
    static std::optional<std::string> String(UINT id);
    static const DialogTemplate* Dialog(UINT id);
    static std::span<const MENUTEMPLATEITEM> Menu(UINT id);
};

// The program's icon of this number (shared: never destroyed), or null.
HICON LoadIcon(UINT id);
// One of the standard icons (IDI_...), drawn by the framework.
HICON LoadStandardIcon(UINT id);
// A new icon showing a copy of image; free it with DestroyIcon.
HICON CreateIconFromImage(const QImage& image);
BOOL DestroyIcon(HICON icon);
BOOL LoadString(UINT id, std::string& text);

}  // namespace korvane
