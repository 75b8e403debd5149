#pragma once
// The base of the typed tag messages of the automation link: a tag byte (read and written by
// the device's ReadTag and WriteTag) followed by fields that each tag class reads and writes.

namespace korvane {

class CGenericCommunicationsDevice;

class CTag {
public:
    virtual ~CTag();
    virtual bool IsValid() { return true; }
    virtual void ReadFrom(CGenericCommunicationsDevice& device) = 0;
    virtual void Reset(int) {}
    virtual void WriteTo(CGenericCommunicationsDevice& device) = 0;
};

}  // namespace korvane
