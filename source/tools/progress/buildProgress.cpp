#include "tools/progress/buildProgress.h"

#include "core/assert.h"
#include "system/system.h"
#include "tools/progress/heldBuilds.h"
#include "system/thread.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiControlMap.h"
#include "ui/uiUtils.h"
#include "ui/uiWidgetLabel.h"

namespace {

// Both boxes stack their contents and fill the window's width.
constexpr qelTkBoxType BOX_TYPE = qelTkBoxType::VERTICAL;
constexpr uint32 BOX_FLAGS = QEL_TK_BOX_HFILL;
constexpr uint32 BAR_FLAGS = QEL_TK_PROGRESS_BAR_HFILL | QEL_TK_PROGRESS_BAR_PERCENTAGE;

}  // namespace

qelBuildProgress* qelBuildProgress::s_pFirstRunning = nullptr;
int32 qelBuildProgress::s_runningCount = 0;

qelBuildProgress::~qelBuildProgress() {
    if (m_controlMap) qelUIControlMap::DeleteCell(m_controlMap);
}

bool qelBuildProgress::Open(const buildProgressDesc_t& desc) {
    qelAssert(!m_bRunning);
    qelAssert(desc.barCount >= 1 && desc.barCount <= buildProgressDesc_t::MAX_BARS);
    m_desc = desc;
    m_done.store(0);
    for (int32 i = 0; i < desc.barCount; i++) desc.bars[i].counter->store(0);
    if (m_controlMap) {
        qelUIControlMap::Clear(m_controlMap);
    } else {
        m_controlMap = qelUIControlMap::NewCell();
    }
    if (!qelTkGetDriver()) return false;
    BuildWindow();
    qelTkWindow* window = qelUIControlMap::FindTyped<ag_window, qelTkWindow>(m_controlMap, WINDOW_NAME);
    if (!window) return false;
    m_pThread = g_pThread->CreateThread(desc.threadName, desc.threadData, desc.threadBody);
    if (!m_pThread) {
        // Nothing would ever end the build: the window goes with its timer.
        window->Close();
        qelUIControlMap::Clear(m_controlMap);
        return false;
    }
    m_bRunning = true;
    s_runningCount++;
    m_pNextRunning = s_pFirstRunning;
    s_pFirstRunning = this;
    return true;
}

void qelBuildProgress::BuildWindow() {
    qelTkWindow* window = qelTkWindow::New(qelTkGetDriver(), WINDOW_FLAGS);
    if (!window) return;
    const qelUIRect r = UI_CenteredRect(WIDTH, HEIGHT);
    window->SetGeometry(r.x, r.y, r.w, r.h);
    window->SetCaption("%s", m_desc.caption);

    qelTkBox* textBox = qelTkBox::New(window, BOX_TYPE, BOX_FLAGS);
    qelTkBox* barBox = qelTkBox::New(window, BOX_TYPE, BOX_FLAGS);
    QelLabel* text = QelLabelNew(textBox, QEL_LABEL_HFILL, m_desc.text, TEXT_FONT, TEXT_SIZE);
    QelLabelSetAlign(text, QEL_LABEL_ALIGN_CENTER);
    qelTkProgressBar* bars[buildProgressDesc_t::MAX_BARS] = {};
    for (int32 i = 0; i < m_desc.barCount; i++) {
        bars[i] = qelTkProgressBar::New(barBox, qelTkProgressBarType::HORIZONTAL, BAR_FLAGS);
    }

    qelUIControlMap::Add(m_controlMap, window, WINDOW_NAME, new (g_tagUI) qelUIControlMap::UIRTTI<ag_window>());
    qelUIControlMap::Add(m_controlMap, text, TEXT_NAME, new (g_tagUI) qelUIControlMap::UIRTTI<ag_qel_label>());
    for (int32 i = 0; i < m_desc.barCount; i++) {
        qelUIControlMap::Add(m_controlMap, bars[i], BAR_NAMES[i],
                             new (g_tagUI) qelUIControlMap::UIRTTI<ag_progress_bar>());
    }

    window->Timers().Add(TIMER_MS, m_desc.timer);
    window->ShowWindow();
}

uint32 qelBuildProgress::Poll() {
    if (!m_done.load(std::memory_order_acquire)) {
        qelTkProgressBar* pBar1 =
            qelUIControlMap::FindTyped<ag_progress_bar, qelTkProgressBar>(m_controlMap, BAR_NAMES[0]);
        qelAssert(pBar1);
        pBar1->SetMax(m_desc.bars[0].total->load());
        pBar1->SetValue(m_desc.bars[0].counter->load());
        if (m_desc.barCount > 1) {
            qelTkProgressBar* pBar2 =
                qelUIControlMap::FindTyped<ag_progress_bar, qelTkProgressBar>(m_controlMap, BAR_NAMES[1]);
            qelAssert(pBar2);
            pBar2->SetMax(m_desc.bars[1].total->load());
            pBar2->SetValue(m_desc.bars[1].counter->load());
        }
        return TIMER_MS;
    }
    End();
    if (m_desc.output) m_desc.output(m_desc.outputData);
    // Only now may the next build read the map this one has written.
    HeldBuilds_BuildEnded();
    return 0;
}

void qelBuildProgress::End() {
    int status = 0;
    g_pThread->WaitThread(m_pThread, &status);
    m_pThread = nullptr;
    m_done.store(0);
    qelTkWindow* pWindow = qelUIControlMap::FindTyped<ag_window, qelTkWindow>(m_controlMap, WINDOW_NAME);
    qelAssert(pWindow);
    // Closed by its name rather than as the focused window: the same window
    // while it is modal, and the right one should anything else hold the focus.
    pWindow->Events().Post(nullptr, "window-close", nullptr);
    // The widgets go with the window: no name may lead to them afterwards.
    qelUIControlMap::Clear(m_controlMap);
    m_bRunning = false;
    s_runningCount--;
    for (qelBuildProgress** link = &s_pFirstRunning; *link; link = &(*link)->m_pNextRunning) {
        if (*link != this) continue;
        *link = m_pNextRunning;
        break;
    }
    m_pNextRunning = nullptr;
}

void qelBuildProgress::Stop() {
    if (m_desc.stop) m_desc.stop(m_desc.outputData);
    End();
    if (m_desc.abandon) m_desc.abandon(m_desc.outputData);
}

void qelBuildProgress::StopAll() {
    qelBuildProgress* build = s_pFirstRunning;
    while (build) {
        qelBuildProgress* next = build->m_pNextRunning;
        // A worker cannot wait for itself to end.
        if (SDL_GetThreadID(build->m_pThread) != SDL_ThreadID()) build->Stop();
        build = next;
    }
}
