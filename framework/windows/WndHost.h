#pragma once
// The Qt widget of a window. Every event Qt gives it is first offered to the EventBridge,
// which turns it into the window's messages; when a handler asks for the default handling,
// the event goes on to the Qt class's own code. Scrolling controls receive their mouse and
// paint events on their viewport, so ScrollHost hooks the viewport as well.

#include <QAbstractScrollArea>
#include <QEvent>
#include <QWidget>

#include <utility>
#include <vector>

#include "framework/windows/WinDefs.h"

namespace korvane::detail {

class WndHostBase {
public:
    virtual ~WndHostBase();

    HWND hwnd = nullptr;

    virtual QWidget* Widget() = 0;
    // The widget that receives the client area's mouse and paint events.
    virtual QWidget* ClientWidget() { return Widget(); }
    // The Qt class's own handling of an event (of the viewport when viewportEvent is set).
    virtual bool QtHandle(QEvent* event, bool viewportEvent) = 0;

    // The Qt events being translated now, innermost last; the default handling of a message
    // forwards the matching one to Qt once.
    struct Pending {
        QEvent* event;
        UINT message;
        bool viewport;
        bool forwarded;
    };
    std::vector<Pending> pending;
};

class EventBridge {
public:
    // Offers a Qt event to the window; true when it was turned into messages (result is then
    // what the event handler returns).
    static bool Translate(WndHostBase& host, QEvent* event, bool viewportEvent, bool& result);
    // Hands the pending Qt event for msg to Qt; false when there is none.
    static bool Forward(WndHostBase& host, UINT msg);
};

template <class QtBase>
class WndHost : public QtBase, public WndHostBase {
public:
    template <class... A>
    explicit WndHost(A&&... args) : QtBase(std::forward<A>(args)...) {
        this->setMouseTracking(true);
    }
    QWidget* Widget() override { return this; }
    bool QtHandle(QEvent* event, bool) override { return QtBase::event(event); }

protected:
    bool event(QEvent* event) override {
        bool result = false;
        if (EventBridge::Translate(*this, event, false, result)) return result;
        return QtBase::event(event);
    }
};

template <class QtBase>
class ScrollHost : public WndHost<QtBase> {
public:
    template <class... A>
    explicit ScrollHost(A&&... args) : WndHost<QtBase>(std::forward<A>(args)...) {
        this->viewport()->setMouseTracking(true);
    }
    QWidget* ClientWidget() override { return this->viewport(); }
    bool QtHandle(QEvent* event, bool viewportEvent) override {
        return viewportEvent ? QtBase::viewportEvent(event) : QtBase::event(event);
    }

protected:
    bool viewportEvent(QEvent* event) override {
        bool result = false;
        if (EventBridge::Translate(*this, event, true, result)) return result;
        return QtBase::viewportEvent(event);
    }
};

}  // namespace korvane::detail
