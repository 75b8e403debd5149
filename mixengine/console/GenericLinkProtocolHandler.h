#pragma once
// The base of the file-server link's request writer and answer reader: the console link they
// speak on (not owned) and the handler lock, which keeps one request's or one answer's bytes
// together. Lock order: the link's transaction lock (held by the caller for a whole exchange),
// then this lock, then the link's read or write lock.

#include "common/base/FastCriticalSection.h"

namespace korvane {

class CTransputerLink;

class CGenericLinkProtocolHandler {
public:
    explicit CGenericLinkProtocolHandler(CTransputerLink& link) : m_Link(link) {}
    virtual ~CGenericLinkProtocolHandler() = default;
    CGenericLinkProtocolHandler(const CGenericLinkProtocolHandler&) = delete;
    CGenericLinkProtocolHandler& operator=(const CGenericLinkProtocolHandler&) = delete;

    CTransputerLink& GetLink() const { return m_Link; }
    CFastCriticalSection& GetHandlerLock() { return m_HandlerLock; }

protected:
    CTransputerLink& m_Link;
    CFastCriticalSection m_HandlerLock;
};

}  // namespace korvane
