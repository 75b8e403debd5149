/*
 * Turns message box calls into a request and answers it through an installed answerer or a Qt
 * dialog. MessageBox and XMessageBox let Describe translate the style bits and parameters into
 * texts, button ids and a default, then pass the request to Show; the AfxMessageBox forms end in
 * MessageBox. Show tries the answerer first and otherwise runs ShowDialog on the GUI thread, which
 * lays the box out, fits it to the screen and returns the id of the button pressed.
 */
#include "framework/dialogs/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

#include "framework/drawing/DC.h"
#include "framework/drawing/GdiHandles.h"
#include "framework/windows/GuiThread.h"
#include "framework/windows/MonitorFit.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/TimerQueue.h"
#include "framework/windows/WinApp.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WindowStacking.h"
#include "framework/windows/Wnd.h"

namespace korvane {

namespace {

std::mutex g_answererMutex;
CMessageBox::Answerer g_answerer;

// Empty pieces are dropped, so doubled or trailing newlines make no blank buttons:
// "Save\n\nDiscard\n" gives two entries.
std::vector<std::string> Split(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        const auto piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty()) parts.emplace_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

// Escape and the close box answer the cancel id; without one they do nothing.
class BoxDialog final : public QDialog {
public:
    BoxDialog(QWidget* parent, int cancelId) : QDialog(parent), m_cancelId(cancelId) {}
    void reject() override {
        if (m_cancelId != 0) done(m_cancelId);
    }

private:
    int m_cancelId;
};

// A hidden window that receives the time-out's WM_TIMER on the suite's clock.
class TimeoutWindow final : public CWnd {
public:
    explicit TimeoutWindow(std::function<void()> expired) : m_expired(std::move(expired)) {}
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_TIMER && wp == 1) {
            // The timer repeats until it is killed, so it is stopped before the callback runs.
            KillTimer(1);
            m_expired();
            return 0;
        }
        return CWnd::WindowProc(msg, wp, lp);
    }

private:
    std::function<void()> m_expired;
};

// The window a box stands over: its owner's, or without one the program's main window (a box
// centred on the whole desktop may lie far from a small program's window).
QWidget* BoxParent(HWND owner) {
    auto* wd = detail::WindowRegistry::Find(owner);
    if (wd == nullptr || !wd->widget)
        if (CWnd* main = AfxGetMainWnd(); main != nullptr) wd = detail::WindowRegistry::Find(main->GetSafeHwnd());
    // The owner may be a control inside a window; window() climbs to the top-level widget, which
    // the box is centred over.
    return wd != nullptr && wd->widget ? wd->widget->window() : nullptr;
}

// Builds the box, runs it and returns the answer. It must run on the GUI thread, since it creates
// widgets. The request is held by reference and has to outlive the call.
int ShowDialog(const MessageBoxRequest& request) {
    QWidget* parent = BoxParent(request.owner);
    BoxDialog box(parent, request.cancelId);
    box.setWindowTitle(QString::fromStdString(request.caption));
    if (request.style & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (request.useColours) {
        QPalette palette = box.palette();
        palette.setColor(QPalette::Window, detail::ToQColor(request.backColour));
        palette.setColor(QPalette::WindowText, detail::ToQColor(request.textColour));
        box.setPalette(palette);
        box.setAutoFillBackground(true);
    }
    auto* layout = new QVBoxLayout(&box);
    auto* row = new QHBoxLayout;
    HICON icon = request.iconId != 0 ? LoadIcon(request.iconId) : nullptr;
    // The caller's own icon wins. The style's standard icon is used when no icon was given or the
    // given one could not be loaded.
    if (icon == nullptr) {
        switch (request.style & MB_ICONMASK) {
            case MB_ICONHAND: icon = LoadStandardIcon(IDI_HAND); break;
            case MB_ICONQUESTION: icon = LoadStandardIcon(IDI_QUESTION); break;
            case MB_ICONEXCLAMATION: icon = LoadStandardIcon(IDI_EXCLAMATION); break;
            case MB_ICONASTERISK: icon = LoadStandardIcon(IDI_ASTERISK); break;
            default: break;
        }
    }
    if (icon != nullptr) {
        auto* picture = new QLabel;
        picture->setPixmap(QPixmap::fromImage(icon->image));
        row->addWidget(picture, 0, Qt::AlignTop);
    }
    auto* text = new QLabel(QString::fromStdString(request.text));
    // Plain text keeps Qt from reading message text that contains angle brackets as markup.
    text->setTextFormat(Qt::PlainText);
    text->setObjectName(QStringLiteral("text"));
    // The text wraps where its lines would make the box wider than five eighths of its screen.
    const QRect area = detail::MonitorFit::WorkArea(parent != nullptr ? parent->frameGeometry() : QRect(0, 0, 1, 1));
    const QMargins margins = layout->contentsMargins();
    const int iconWidth = row->count() > 0 ? row->itemAt(0)->sizeHint().width() + row->spacing() : 0;
    // The room left for text: on a work area 1920 wide the limit is 1200, and with margins of 9 on
    // each side and 38 for the icon, 1144 remain.
    const int widest = area.width() * 5 / 8 - margins.left() - margins.right() - iconWidth;
    int natural = 0;
    // The label breaks at newlines, so its natural width is that of its longest line, not of the
    // whole text.
    for (const QString& line : text->text().split(QLatin1Char('\n')))
        natural = std::max(natural, text->fontMetrics().horizontalAdvance(line));
    if (!area.isEmpty() && natural > widest) {
        text->setWordWrap(true);
        text->setFixedWidth(widest);
    }
    row->addWidget(text, 1);
    layout->addLayout(row);
    QCheckBox* tick = nullptr;
    if (!request.checkBoxText.empty()) {
        tick = new QCheckBox(QString::fromStdString(request.checkBoxText));
        layout->addWidget(tick);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (std::size_t i = 0; i < request.buttonIds.size(); ++i) {
        auto* button = new QPushButton(QString::fromStdString(request.buttonTexts[i]));
        const int id = request.buttonIds[i];
        button->setProperty("answer", id);
        if (id == request.defaultId) {
            button->setDefault(true);
            button->setFocus();
        }
        // The id is captured by value because each button needs its own; the box is captured by
        // reference and outlives its buttons' clicks.
        QObject::connect(button, &QPushButton::clicked, &box, [&box, id] { box.done(id); });
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Declared after the box so that it is destroyed before it, as its callback refers to the box.
    // Expiry answers with the default button's id.
    std::unique_ptr<TimeoutWindow> timeout;
    if (request.timeoutSeconds > 0) {
        timeout = std::make_unique<TimeoutWindow>([&box, &request] { box.done(request.defaultId); });
        timeout->CreateEx(0, "MessageBoxTimeout", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
        timeout->SetTimer(1, static_cast<UINT>(request.timeoutSeconds) * 1000);
    }
    // The layout must have been sized before the measurement below, or box.width() would not
    // reflect the contents.
    box.adjustSize();
    // The box as laid out, frame and all, is held to the five eighths: what the layout adds
    // around the text (spacings, the icon's column, the frame) comes off the text's width.
    const QMargins frame = detail::MonitorFit::Margins(box);
    const int excess = box.width() + frame.left() + frame.right() - area.width() * 5 / 8;
    if (!area.isEmpty() && text->wordWrap() && excess > 0) {
        // After setFixedWidth the maximum width is the label's current width: 1144 with an excess
        // of 20 becomes 1124. The layout is then invalidated and activated so that the new size
        // hint takes in the narrower, taller text.
        text->setFixedWidth(std::max(1, text->maximumWidth() - excess));
        layout->invalidate();
        layout->activate();
        box.resize(box.sizeHint());
    }
    // A hidden parent gives no useful place to centre over, so the box then goes to the middle of
    // the work area.
    if (parent != nullptr && parent->isVisible())
        box.move(parent->frameGeometry().center() - QPoint(box.width() / 2, box.height() / 2));
    else
        box.move(area.center() - QPoint(box.width() / 2, box.height() / 2));
    // On its owner's screen, and all of it, title bar and all.
    detail::MonitorFit::Keep(box);
    if (request.style & MB_SETFOREGROUND) {
        WindowStacking::Raise(box);
        box.activateWindow();
    }
    int answer = box.exec();
    // The tick is added as a bit on top of the button id, so a caller that offers a check box must
    // mask out MB_TICKBOX_CHECKED before comparing the result with an id.
    if (tick != nullptr && tick->isChecked()) answer |= MB_TICKBOX_CHECKED;
    return answer;
}

}  // namespace

void CMessageBox::SetAnswerer(Answerer answerer) {
    std::lock_guard lock(g_answererMutex);
    g_answerer = std::move(answerer);
}

// The answerer is copied under the lock and called outside it, on the caller's thread. If it
// returns no value, the real box is shown.
int CMessageBox::Show(const MessageBoxRequest& request) {
    Answerer answerer;
    {
        std::lock_guard lock(g_answererMutex);
        answerer = g_answerer;
    }
    if (answerer)
        if (auto answer = answerer(request)) return *answer;
    return CGuiThread::Call([&] { return ShowDialog(request); });
}

// Builds the request without showing anything. An empty caption becomes the program's name, and
// params may be null, in which case the standard labels are used.
MessageBoxRequest CMessageBox::Describe(HWND owner, std::string_view text, std::string_view caption, UINT style,
                                        const MessageBoxParams* params) {
    MessageBoxRequest r;
    r.owner = owner;
    r.text = std::string(text);
    r.caption = caption.empty() ? std::string(AfxGetAppName()) : std::string(caption);
    r.style = style;
    const std::string yes = params != nullptr && !params->yesText.empty() ? params->yesText : "&Yes";
    const std::string no = params != nullptr && !params->noText.empty() ? params->noText : "&No";
    auto add = [&r](std::string label, int id) {
        r.buttonTexts.push_back(std::move(label));
        r.buttonIds.push_back(id);
    };
    const auto custom = params != nullptr ? Split(params->customButtons) : std::vector<std::string>{};
    if (!custom.empty()) {
        // Custom buttons replace the style's own and are numbered in order from IDCUSTOM1, so the
        // third answers IDCUSTOM1 + 2. No cancel id is assigned on this path.
        for (std::size_t i = 0; i < custom.size(); ++i) add(custom[i], IDCUSTOM1 + static_cast<int>(i));
    } else {
        // The cancel id is set where there is a Cancel button, and to IDOK for a box with OK
        // alone, so that Escape can close it. Abort/Retry/Ignore and Yes/No set none and so demand
        // a choice.
        switch (style & MB_TYPEMASK) {
            case MB_OKCANCEL: add("OK", IDOK); add("Cancel", IDCANCEL); r.cancelId = IDCANCEL; break;
            case MB_ABORTRETRYIGNORE: add("&Abort", IDABORT); add("&Retry", IDRETRY); add("&Ignore", IDIGNORE); break;
            case MB_YESNOCANCEL:
                add(yes, IDYES);
                if (style & MB_YESTOALL) add("Yes to &All", IDYESTOALL);
                add(no, IDNO);
                add("Cancel", IDCANCEL);
                r.cancelId = IDCANCEL;
                break;
            case MB_YESNO:
                add(yes, IDYES);
                if (style & MB_YESTOALL) add("Yes to &All", IDYESTOALL);
                add(no, IDNO);
                break;
            case MB_RETRYCANCEL: add("&Retry", IDRETRY); add("Cancel", IDCANCEL); r.cancelId = IDCANCEL; break;
            case MB_CANCELTRYCONTINUE: add("Cancel", IDCANCEL); add("&Try Again", IDTRYAGAIN); add("&Continue", IDCONTINUE); r.cancelId = IDCANCEL; break;
            default: add("OK", IDOK); r.cancelId = IDOK; break;
        }
    }
    // The default button's index sits in bits 8 and up: MB_DEFBUTTON2 is 0x100 and gives index 1.
    // An index past the last button falls back to the first, which exists because both branches
    // above add at least one.
    const auto defaultIndex = static_cast<std::size_t>((style & MB_DEFMASK) >> 8);
    r.defaultId = defaultIndex < r.buttonIds.size() ? r.buttonIds[defaultIndex] : r.buttonIds.front();
    if (params != nullptr) {
        r.timeoutSeconds = params->timeoutSeconds;
        r.iconId = params->iconId;
        r.checkBoxText = params->checkBoxText;
        r.useColours = params->useColours;
        r.textColour = params->textColour;
        r.backColour = params->backColour;
    }
    // The standard wording is filled in only if the caller gave no check box text of its own.
    if ((style & MB_DONOTSHOWAGAIN) && r.checkBoxText.empty()) r.checkBoxText = "Do not show again";
    return r;
}

int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT style) {
    // The two extension bits are cleared, so they take effect through XMessageBox but not here.
    return CMessageBox::Show(CMessageBox::Describe(owner, text, caption, style & ~(MB_DONOTSHOWAGAIN | MB_YESTOALL), nullptr));
}

// The help id is accepted but not used.
int AfxMessageBox(std::string_view text, UINT style, UINT) {
    CWnd* main = AfxGetMainWnd();
    return MessageBox(main != nullptr ? main->m_hWnd : nullptr, text, AfxGetAppName(), style);
}

int AfxMessageBox(UINT stringId, UINT style, UINT helpId) {
    std::string text;
    LoadString(stringId, text);
    return AfxMessageBox(text, style, helpId);
}

// Keeps all style bits and passes params on, so the result may carry the tick bit as well as an
// id.
int XMessageBox(HWND owner, std::string_view text, std::string_view caption, UINT style, const MessageBoxParams* params) {
    return CMessageBox::Show(CMessageBox::Describe(owner, text, caption, style, params));
}

}  // namespace korvane
