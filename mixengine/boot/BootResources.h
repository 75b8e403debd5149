#pragma once
// The console boot's windows and pictures: the boot progress window (template 30052), the
// reboot dialog (template 30051), its picture (bitmap 30059, 183 x 89) and the five subsystem
// icons (30053 to 30057), all drawn here. Registered once at program start.

#include <QImage>

namespace korvane {

class CBootResources {
public:
    static constexpr unsigned kPictureWidth = 183;
    static constexpr unsigned kPictureHeight = 89;
    static constexpr unsigned kIconSize = 32;
    static constexpr unsigned kIconCount = 5;

    static void Register();
    static QImage DrawPicture();
    // Icon 0..4: file server, automation, input/output, SSP cards, console.
    static QImage DrawIcon(unsigned index);
};

}  // namespace korvane
