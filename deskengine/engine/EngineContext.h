#pragma once
// The common head of the engine and of each engine part: the pointers to the shared objects and
// links. The engine is the owning context; a part is a non-owning copy that registers with the
// engine that creates it and takes the engine's pointers again with Refresh. Only the engine
// owns what the pointers point to.

#include <cstdint>

namespace korvane {

class CAutomationTagReader;
class CAutomationTagSender;
class CConsoleMessageDecoder;
class CConsolePanelMap;
class CDawBridgeLink;
class CGangStore;
class CGenericCommunicationsDevice;
class CMainAss;
class CMdacData;
class CPluginLink;
class CPreampHuiLink;
class CPreampLink;
class CScreenLink;
class CSnapshotStore;
class CSocketComms;
class CStatusLinkHandler;
class CTimecodeReceiver;
struct MixSetupRecord;

class CEngineContext {
public:
    CEngineContext(const CEngineContext&) = delete;
    CEngineContext& operator=(const CEngineContext&) = delete;

    // A part: takes the engine's shared pointers (the links of the automation and the engine's
    // own services excepted). The owning context's refresh does nothing.
    void Refresh();

    // Each sends the low bytes of its four arguments as one 4-byte frame; false when the link
    // does not exist or has no peer.
    bool SendPreampLinkRecord(int a, int b, int c, int d);
    bool SendPreampHuiRecord(int a, int b, int c, int d);

    std::int32_t m_bOwner = 0;
    CConsolePanelMap* m_pPanelMap = nullptr;
    CMainAss* m_pEngine = nullptr;
    CGenericCommunicationsDevice* m_pFromConsole = nullptr;
    CGenericCommunicationsDevice* m_pToConsole = nullptr;
    CSocketComms* m_pPreampLinkSocket = nullptr;
    CSocketComms* m_pPreampHuiSocket = nullptr;
    CSocketComms* m_pDawBridgeSocket = nullptr;
    CSocketComms* m_pHostServerSocket = nullptr;
    CSocketComms* m_pHostSocket = nullptr;
    CSocketComms* m_pScreenSocket = nullptr;
    CSocketComms* m_pSpareSocket = nullptr;
    CGenericCommunicationsDevice* m_pAutomationReadLink = nullptr;
    CGenericCommunicationsDevice* m_pAutomationWriteLink = nullptr;
    // The "FS_LINK" shared link of the status requests.
    CGenericCommunicationsDevice* m_pFileServerLink = nullptr;
    CMdacData* m_pMdacData = nullptr;
    MixSetupRecord* m_pMixSetup = nullptr;
    CSnapshotStore* m_pSnapshotStore = nullptr;
    CAutomationTagSender* m_pTagSender = nullptr;
    CTimecodeReceiver* m_pTimecode = nullptr;
    CPluginLink* m_pPluginLink = nullptr;
    CConsoleMessageDecoder* m_pDecoder = nullptr;
    CAutomationTagReader* m_pTagReader = nullptr;
    CStatusLinkHandler* m_pStatusLink = nullptr;
    CDawBridgeLink* m_pDawBridgeLink = nullptr;
    CPreampLink* m_pPreampLink = nullptr;
    CPreampHuiLink* m_pPreampHuiLink = nullptr;
    CScreenLink* m_pScreenLink = nullptr;
    CGangStore* m_pGangStore = nullptr;

protected:
    // The owning context (the engine passes itself).
    struct Owner {};
    CEngineContext(Owner, CMainAss* engine);
    // A part of the engine: registered with it and refreshed from it.
    explicit CEngineContext(CMainAss* engine);
    ~CEngineContext();

    // Takes and drops up to max frames queued on the socket; returns how many it took.
    static int DropQueuedPackets(CSocketComms* socket, int max);
};

}  // namespace korvane
