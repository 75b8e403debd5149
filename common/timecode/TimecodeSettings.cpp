/*
 * Loads the timecode settings of the current user from the registry, giving each value a default
 * for when it is absent. ReadAll fills the members in one pass, and ReadLocalZero fetches the
 * offset separately on request, guarded by the flag ReadAll stored. Values are kept as read,
 * without range checks, so code that divides by them has to guard itself.
 */
#include "common/timecode/TimecodeSettings.h"

#include <cstdlib>
#include <string>

#include "common/names/TimecodeFormats.h"
#include "common/registry/CurrentUserRegistryObject.h"

namespace korvane {

namespace {

// A setting kept as decimal text; text that is not a number reads as 0, as the C library reads it.
int ReadTextNumber(const CGenericRegistryObject& registry, std::string_view value, std::string_view def) {
    std::string text;
    registry.ReadString(TimecodeSettingsKey, value, text, def);
    // atoi stops at the first character that is not a digit, so "24x" reads as 24.
    return std::atoi(text.c_str());
}

int ReadNumber(const CGenericRegistryObject& registry, std::string_view key, std::string_view value, int def) {
    int number = def;
    registry.ReadInt(key, value, number, def);
    return number;
}

bool ReadFlag(const CGenericRegistryObject& registry, std::string_view value) {
    bool flag = false;
    registry.ReadBool(TimecodeSettingsKey, value, flag, false);
    return flag;
}

}  // namespace

void CTimecodeSettings::ReadAll() {
    const CCurrentUserRegistryObject registry;
    m_nRate = ReadNumber(registry, TimecodeSettingsKey, TimecodeRateValueName, TimecodeRate24);
    m_nSampleRate = ReadNumber(registry, SyncMeterKey, SampleRateValueName, 48000);
    // The table is read by position: entry 0 must be frames per second and entry 1 frames per
    // foot, each with its default as text.
    const auto& [framesPerSecondName, framesPerSecondDefault] = TimecodeSettingDefaults[0];
    const auto& [framesPerFootName, framesPerFootDefault] = TimecodeSettingDefaults[1];
    m_nFramesPerSecond = ReadTextNumber(registry, framesPerSecondName, framesPerSecondDefault);
    m_nFramesPerFoot = ReadTextNumber(registry, framesPerFootName, framesPerFootDefault);
    m_bFeetAndFrames = ReadFlag(registry, "BravikTimecodeFF");
    m_bSuppressFramesFF = ReadFlag(registry, "BravikTimecodeSupFramesFF");
    m_bSuppressHours = ReadFlag(registry, "BravikTimecodeSupHours");
    m_bSuppressFrames = ReadFlag(registry, "BravikTimecodeSupFrames");
    m_bLocalZero = ReadFlag(registry, "BravikTimecodeLocalZero");
    registry.ReadBool(TimecodeShowRawKey, "ShowRaw", m_bShowRaw, false);
}

// Reads the registry on each call, so a changed offset counts from the next conversion on, while
// switching it on or off needs a new ReadAll.
void CTimecodeSettings::ReadLocalZero(int& hours, int& minutes, int& seconds, int& frames) const {
    // Cleared first, so a caller gets a zero offset when the local zero is off.
    hours = minutes = seconds = frames = 0;
    if (!m_bLocalZero) return;
    const CCurrentUserRegistryObject registry;
    hours = ReadNumber(registry, TimecodeSettingsKey, "BravikTimecodeOffsetHours", 0);
    minutes = ReadNumber(registry, TimecodeSettingsKey, "BravikTimecodeOffsetMinutes", 0);
    seconds = ReadNumber(registry, TimecodeSettingsKey, "BravikTimecodeOffsetSeconds", 0);
    frames = ReadNumber(registry, TimecodeSettingsKey, "BravikTimecodeOffsetFrames", 0);
}

}  // namespace korvane
