#pragma once
// The recall page's large display: the one control the operator should turn next, enlarged,
// with its name. It goes blank for a moment when a control came into tolerance (the match
// blank), for one paint after display mode 1, and shows only its background for a strip that
// failed to answer.

#include <array>
#include <cstdint>
#include <string>

#include "deskscreen/pages/recall/LSRecallPanel.h"

namespace korvane {

class CLSRecallPanelBig : public CLSRecallPanel {
public:
    static constexpr int kSize = 200;
    static constexpr int kKnobX = 100, kKnobY = 90;
    static constexpr int kPivotX = 98, kPivotY = 93;

    BOOL CreateDisplay(CWnd* page);
    void SetBackground(UINT bitmap);
    void SetKnob(const recall::ControlDescriptor& descriptor);
    void SetPointerScale(int scale);
    void SetCaption(std::string_view text) { m_strCaption = text; }
    void SetTitle(std::string_view text) { m_strTitle = text; }
    const std::string& GetTitle() const { return m_strTitle; }
    void SetControlIndex(int index);
    void SetKnobType(int type);
    void SetLiveTable(const std::array<std::int16_t, recall::kTableEntries>& values) { m_Live = values; }
    void SetStoredTable(const std::array<std::int16_t, recall::kTableEntries>& values) { m_Stored = values; }
    void UpdateLiveValue();
    void UpdateStoredValue();
    void SetFaderShown(bool shown) { m_bFaderShown = shown; }
    void SetMatchBlank(bool on) { m_bMatchBlank = on; }
    bool GetMatchBlank() const { return m_bMatchBlank; }
    void SetFailed(bool failed) { m_bFailed = failed; }
    bool GetFailed() const { return m_bFailed; }
    void SetDisplayMode(int mode) { m_nDisplayMode = mode; }
    int GetDisplayMode() const { return m_nDisplayMode; }
    UINT GetBackground() const { return m_nBackground; }

    // The display as it paints now; a paint in display mode 1 or under the match blank returns
    // the mode to 0.
    QImage Render() override;

private:
    UINT m_nBackground = 0;
    std::string m_strCaption;
    std::string m_strTitle;
    std::array<std::int16_t, recall::kTableEntries> m_Live{};
    std::array<std::int16_t, recall::kTableEntries> m_Stored{};
    bool m_bFaderShown = false;
    bool m_bMatchBlank = false;
    bool m_bFailed = false;
    int m_nDisplayMode = 0;
};

}  // namespace korvane
