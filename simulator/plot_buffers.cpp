// Plot buffers, the plot's drawing context and the start, steps and end of plot output.
#include "simulator/plot_buffers.h"

#include "common/dialog_fonts.h"
#include "common/message_boxes.h"
#include "common/settings_table.h"
#include "platform/core/large_pages.h"
#include "simulator/model_variables.h"
#include "simulator/plot_drawing.h"
#include "simulator/run_output.h"
#include "simulator/run_state.h"
#include "simulator/user_libraries.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

using platform::Brush;
using platform::BrushStyle;
using platform::Pen;
using platform::PenStyle;

namespace {

// The one plot state: `Plot()` hands it out, and `ResetPlot` rebuilds it while keeping only
// `plotMode`.
PlotState g_plot;
RecordRuns g_x;
// One record per curve, indexed as the curves of the plot specifications; the X axis has its own
// record in `g_x`.
std::array<RecordRuns, CurveCount> g_curves;
// Null means `EnsurePlotContext` fails, so values are still gathered but nothing is drawn.
PlotSurface* g_surface = nullptr;
PlotHooks g_hooks;
/// The C library's `realloc`, with blocks of 128 KB or more kept in pages of their own for
/// good, as the library puts them until such a block is freed: left to raise that size, the
/// buffers of the next run (after Clear All Runs, say) grew in the heap among one another, each
/// growth of one of them moving it whole and leaving its old place behind, some 60 MB more for a
/// plot of 64 MB.
void* reallocateInOwnPages(void* block, std::size_t bytes)
{
    // A function-local static is initialised once, so `mapLargeBlocksApart` runs on the first plot
    // allocation only, and before that allocation's `realloc`.
    static const bool fixed = platform::mapLargeBlocksApart(128 * 1024);
    (void)fixed;
    return std::realloc(block, bytes);
}

// Used by `RunSlot::allocate` and `RunSlot::grow`; `SetPlotReallocate` swaps it, and null puts
// this default back.
PlotReallocate g_reallocate = reallocateInOwnPages;
/// A buffer could not grow in this run: the plot takes no more values ("no more buffer space"
/// was said).
bool g_buffersFull = false;
bool g_memoryWarned = false; ///< a failed allocation was told in this run
std::size_t g_plotBytes = 0; ///< the bytes all buffers hold
// Incremented before use, so the first buffer gets id 1; `free` resets a slot's id to 0, which no
// buffer ever has.
unsigned long long g_lastBufferId = 0;

// Visits the X record first, then each curve record in index order.
template <class Function>
void forEachRecord(Function function)
{
    function(g_x);
    for (RecordRuns& r : g_curves)
        function(r);
}

// Both ends are inclusive: `freeSlots(r, 1, 29)` frees slots 1 through 29.
void freeSlots(RecordRuns& record, int from, int to)
{
    for (int k = from; k <= to; ++k)
        record.slot[std::size_t(k)].free();
}

// An empty hook is skipped, so windows may leave any of `PlotHooks` unset.
void tell(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

/// Moves the runs one slot up when slot 0 holds one; true when it did.
bool shiftRuns(RecordRuns& record)
{
    // An empty slot 0 means the last run left nothing to keep, so nothing moves and no redraw is
    // needed.
    if (!record.slot[0].holdsBuffer())
        return false;
    // The oldest run drops out. After the loop, the move assignment leaves slot 0 empty, ready for
    // `allocate`.
    record.slot[RunSlotCount - 1].free();
    for (int k = RunSlotCount - 1; k > 0; --k)
        record.slot[std::size_t(k)] = std::move(record.slot[std::size_t(k - 1)]);
    return true;
}

PlotPens makePens()
{
    // The setting is clamped to 0..3 before adding 1, so widths run 1 to 4 (linewidth 7 gives 4,
    // -2 gives 1). The cursor pen below is 2 wider.
    const int width = std::clamp(Settings().linewidth, 0, 3) + 1;
    PlotPens pens;
    pens.foreground = Pen{PenStyle::Solid, width, WindowTextColor};
    pens.background = Pen{PenStyle::Solid, width, WindowColor};
    pens.cursor = Pen{PenStyle::Solid, width + 2, WindowTextColor};
    pens.foregroundBrush = Brush{BrushStyle::Solid, WindowTextColor};
    pens.backgroundBrush = Brush{BrushStyle::Solid, WindowColor};
    // `CurvePen` picks a dash pen by curve % 5 and a coloured pen by curve % 6, so these arrays
    // must keep 5 and 6 entries.
    const PenStyle styles[] = {PenStyle::Solid, PenStyle::Dash, PenStyle::Dot, PenStyle::DashDot, PenStyle::DashDotDot};
    for (int i = 0; i < 5; ++i)
        pens.dash[std::size_t(i)] = Pen{styles[i], width, WindowTextColor};
    const platform::ColorRef dark[] = {0x800000, 0x800080, 0x000080, 0x008000, 0x808000, 0x008080};
    const platform::ColorRef bright[] = {0xFF0000, 0xFF00FF, 0x0000FF, 0x00FF00, 0xFFFF00, 0x00FFFF};
    for (int i = 0; i < 6; ++i) {
        pens.dark[std::size_t(i)] = Pen{PenStyle::Solid, width, dark[i]};
        pens.bright[std::size_t(i)] = Pen{PenStyle::Solid, width, bright[i]};
    }
    return pens;
}

} // namespace

// The source's capacity is zeroed, so its destructor's `free` takes nothing off `g_plotBytes` and
// the bytes are counted once.
RunSlot::RunSlot(RunSlot&& other) noexcept
    : runMin(other.runMin), runMax(other.runMax), m_values(std::exchange(other.m_values, nullptr)),
      m_count(std::exchange(other.m_count, 0)), m_capacity(std::exchange(other.m_capacity, 0)),
      m_id(std::exchange(other.m_id, 0))
{
    other.runMin = other.runMax = 0.0;
}

RunSlot& RunSlot::operator=(RunSlot&& other) noexcept
{
    // Without this guard, `free()` would release the very buffer about to be taken over.
    if (this != &other) {
        // Releases this slot's own buffer and removes its bytes from the total before the other's
        // are taken.
        free();
        m_values = std::exchange(other.m_values, nullptr);
        m_count = std::exchange(other.m_count, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_id = std::exchange(other.m_id, 0);
        runMin = std::exchange(other.runMin, 0.0);
        runMax = std::exchange(other.runMax, 0.0);
    }
    return *this;
}

bool RunSlot::allocate()
{
    // Any earlier buffer is released first, so its bytes leave `g_plotBytes`; the count restarts
    // at 0.
    free();
    // A run's first chunk is had even past the bound, so that its curves stay shown.
    void* block = g_reallocate(nullptr, PlotChunk * sizeof(double));
    // On failure the slot stays empty; an `append` on it later goes through `grow`, which starts a
    // buffer from null.
    if (!block)
        return false;
    m_values = static_cast<double*>(block);
    m_capacity = PlotChunk;
    g_plotBytes += PlotChunk * sizeof(double);
    // Each new buffer gets a new id, so a drawing step that remembers the id can tell a fresh
    // buffer from the one it last saw.
    m_id = ++g_lastBufferId;
    return true;
}

bool RunSlot::grow()
{
    const std::size_t grown = std::size_t(m_capacity) + PlotChunk;
    // A buffer's bytes are among all buffers' bytes: the shared bound keeps each within its own.
    static_assert(PlotMemoryLimit <= PlotBufferByteLimit);
    // Each growth adds one chunk of 2048 doubles, 16384 bytes. With the 64 MB limit (67108864
    // bytes), growth is refused once the total would pass it. The buffer keeps its values either
    // way.
    if (g_plotBytes + PlotChunk * sizeof(double) > PlotMemoryLimit)
        return false;
    void* block = g_reallocate(m_values, grown * sizeof(double));
    if (!block)
        return false;
    // A slot with no buffer (its `allocate` failed) gets its id on its first growth.
    if (!m_values)
        m_id = ++g_lastBufferId;
    m_values = static_cast<double*>(block);
    // This always adds one chunk's bytes; capacity stays below `int` range because
    // `PlotMemoryLimit` bounds the total.
    g_plotBytes += (grown - std::size_t(m_capacity)) * sizeof(double);
    m_capacity = int(grown);
    return true;
}

void RunSlot::free()
{
    // On an empty slot the capacity is 0, so the total does not change; `std::free(nullptr)` does
    // nothing.
    g_plotBytes -= std::size_t(m_capacity) * sizeof(double);
    std::free(m_values);
    m_values = nullptr;
    m_count = m_capacity = 0;
    m_id = 0;
    runMin = runMax = 0.0;
}

RecordRuns& XRuns() { return g_x; }
// `curve` must lie in 0..CurveCount-1; `std::array::operator[]` does not check it.
RecordRuns& CurveRuns(int curve) { return g_curves[std::size_t(curve)]; }

void SetPlotReallocate(PlotReallocate function) { g_reallocate = function ? function : reallocateInOwnPages; }

void SetPlotSurface(PlotSurface* surface)
{
    // Pending step lines are flushed and the old surface's context dropped, so the next
    // `EnsurePlotContext` asks the new surface.
    ReleasePlotContext();
    g_surface = surface;
}

PlotSurface* CurrentPlotSurface() { return g_surface; }

PlotHooks& PlotCallbacks() { return g_hooks; }

PlotState& Plot() { return g_plot; }

void ResetPlot()
{
    // The context is released first, so pending lines are flushed while their buffers still exist.
    ReleasePlotContext();
    DiscardAllPlotRuns();
    forEachRecord([](RecordRuns& r) { r.fullWarned = 0; });
    // `PlotState{}` would set the mode back to 1; the mode is saved and put back so a reset keeps
    // it.
    const int mode = g_plot.plotMode;
    g_plot = PlotState{};
    g_plot.plotMode = mode;
    g_buffersFull = g_memoryWarned = false;
}

void StartPlotRun()
{
    // The X record always moves up; a hidden curve keeps its slots where they are, which is why
    // drawing pairs only the values both records hold.
    bool shifted = shiftRuns(g_x);
    const PlotSpecification& specs = PlotSpecs();
    // The shift is called before `|| shifted` so that short-circuiting never skips it.
    for (int i = 0; i < CurveCount; ++i)
        if (CurveShown(specs.curves[std::size_t(i)]))
            shifted = shiftRuns(g_curves[std::size_t(i)]) || shifted;
    // Each run says for itself that the buffers are full.
    forEachRecord([](RecordRuns& r) { r.fullWarned = 0; });
    g_buffersFull = g_memoryWarned = false;
    // The X record's slot 0 grows on its first value when it cannot be had here.
    if (!g_x.slot[0].allocate())
        ShowMessage({"Memory-allocation failure for a curve."});
    // A curve whose first buffer cannot be had is switched off, so it stops being shown and takes
    // no values. `CountPlotCurves` then recounts the displayed curves.
    for (int i = 0; i < CurveCount; ++i) {
        PlotCurve& c = PlotSpecs().curves[std::size_t(i)];
        if (CurveShown(c) && !g_curves[std::size_t(i)].slot[0].allocate()) {
            ShowMessage({"Memory-allocation failure for a curve."});
            c.display = 0;
        }
    }
    CountPlotCurves(PlotSpecs());
    // Only a run that actually moved up changes what an erasing redraw shows.
    if (shifted && g_plot.eraseOnRedraw)
        RedrawPlot(1);
    tell(g_hooks.numericValuesChanged);
}

void DiscardCurrentRun()
{
    // Slot 0 of the X record is freed too, so `PlotClick` no longer places a cursor until a new
    // run starts.
    forEachRecord([](RecordRuns& r) { r.slot[0].free(); });
    tell(g_hooks.endPlainSeries);
    tell(g_hooks.numericValuesChanged);
}

void DiscardEarlierRuns()
{
    forEachRecord([](RecordRuns& r) { freeSlots(r, 1, RunSlotCount - 1); });
    tell(g_hooks.numericValuesChanged);
}

void DiscardCurveRuns(int curve)
{
    // An index out of range is ignored.
    if (curve < 0 || curve >= CurveCount)
        return;
    freeSlots(g_curves[std::size_t(curve)], 0, RunSlotCount - 1);
    g_curves[std::size_t(curve)].fullWarned = 0;
    tell(g_hooks.numericValuesChanged);
}

// Unlike the other discards, this tells no hook; `ResetPlot` uses it.
void DiscardAllPlotRuns()
{
    forEachRecord([](RecordRuns& r) { freeSlots(r, 0, RunSlotCount - 1); });
}

bool HasCurrentRunData()
{
    // Only curve records are checked; the X record alone does not count as run data.
    return std::any_of(g_curves.begin(), g_curves.end(), [](const RecordRuns& r) { return r.slot[0].holdsBuffer(); });
}

bool HasEarlierRunData()
{
    return std::any_of(g_curves.begin(), g_curves.end(), [](const RecordRuns& r) {
        return std::any_of(r.slot.begin() + 1, r.slot.end(), [](const RunSlot& s) { return s.holdsBuffer(); });
    });
}

bool PlotBufferFull(RecordRuns& record)
{
    // The plot stops where the first record stopped; the run and its files go on. Every
    // record fills at the same step: one message says it for all of them.
    record.fullWarned = 1;
    if (!g_buffersFull)
        ShowMessage({"Warning: no more buffer space for the curves."});
    g_buffersFull = true;
    return false;
}

bool PlotBuffersFull() { return g_buffersFull; }

std::size_t PlotBufferBytes() { return g_plotBytes; }

void PlotMemoryExhausted()
{
    if (!g_memoryWarned)
        ShowMessage({"Memory-allocation failure for a curve."});
    g_memoryWarned = true;
    // `suppressed` stops `CollectPlotStep`; the interrupt is requested only while a simulation
    // runs.
    if (Simulating) {
        g_plot.suppressed = 1;
        InterruptRequested = 1;
    }
}

bool BeginPlotOutput(int continuing)
{
    // With plot mode off there is nothing to check or start.
    if (!g_plot.plotMode)
        return true;
    const PlotSpecification& specs = PlotSpecs();
    // A continuation must keep the curve count it began with; for example, started with 3
    // displayed curves and now 2, it is refused.
    if (continuing && specs.displayed != g_plot.displayedAtStart) {
        ShowMessage({"Plot output cannot be continued with a different number of curves.",
                     "No plot output is given in this simulation run."});
        g_plot.suppressed = 1;
        return false;
    }
    if (continuing && g_plot.specsChanged) {
        ShowMessage({"Plot output specifications have been changed.", "No continuation allowed."});
        g_plot.suppressed = 1;
        return false;
    }
    g_plot.suppressed = 0;
    // A fresh run with no displayed curves starts no run slots; a continuation keeps appending to
    // slot 0.
    if (!continuing && specs.displayed >= 1) {
        g_plot.displayedAtStart = specs.displayed;
        StartPlotRun();
        // Drawing the frame takes the specifications as they now are; without a window
        // to draw on they are taken all the same.
        if (EnsurePlotContext()) {
            // The layout is computed from the surface's client size before the frame is drawn in
            // it.
            ComputePlotLayout(g_surface->clientWidth(), g_surface->clientHeight());
            GuardPlotMemory(DrawPlotFrame);
        } else
            g_plot.specsChanged = 0;
    }
    return true;
}

namespace {

double variableValue(const ModelVariables& variables, int kind, int variable)
{
    // A kind or index out of range, or a kind without values, gives 0.0 instead of reading outside
    // the arrays.
    if (kind < 0 || kind >= KindCount)
        return 0.0;
    const VariableKind& k = variables.kinds[std::size_t(kind)];
    return k.values && variable >= 0 && variable < k.count ? k.values[variable] : 0.0;
}

} // namespace

double PlotVariableValue(int kind, int variable) { return variableValue(Variables(), kind, variable); }

void CollectPlotStep()
{
    // Plot mode off, or a refused continuation or exhausted memory in this run, skips the step.
    if (!g_plot.plotMode || g_plot.suppressed)
        return;
    const PlotSpecification& specs = PlotSpecs();
    const ModelVariables& variables = Variables();
    const double x = specs.xIsTime ? SimulationTime : variableValue(variables, specs.x.kind, specs.x.variable);
    // Zero-initialised, so a hidden curve's entry is 0.0; the drawing step skips hidden curves
    // anyway.
    std::array<double, CurveCount> values{};
    for (int i = 0; i < CurveCount; ++i) {
        const PlotCurve& c = specs.curves[std::size_t(i)];
        if (CurveShown(c))
            values[std::size_t(i)] =
                c.fromFile ? YAxisInputValue(i, SimulationTime) : variableValue(variables, c.kind, c.variable);
    }
    DrawPlotStep(x, values);
}

void FinishPlotOutput()
{
    // The scaling is skipped for a suppressed run, but the values view is still told whenever plot
    // mode is on.
    if (g_plot.plotMode && PlotSpecs().displayed > 0 && !g_plot.suppressed)
        GuardPlotMemory(EndRunScaling);
    // An open numerical values view takes the run's samples (its scroll range with them).
    if (g_plot.plotMode)
        tell(g_hooks.numericValuesChanged);
}

bool EnsurePlotContext()
{
    // Once made, the context is reused until `ReleasePlotContext` clears `screen`.
    if (g_plot.screen)
        return true;
    if (!g_surface)
        return false;
    platform::DeviceContext* dc = g_surface->plotContext();
    if (!dc) {
        ShowMessage({"Initialization of plotwindow failed."});
        return false;
    }
    g_plot.screen = dc;
    g_plot.dc = dc;
    g_plot.mode = PlotDrawingMode::Screen;
    g_plot.printScale = 1.0;
    g_plot.pens = makePens();
    g_plot.font = *GetDialogFont();
    // Fewer than 3 bits per pixel counts as monochrome, and `CurvePen` then gives no colour.
    g_plot.monochrome = dc->bitsPerPixel() < 3;
    g_plot.noStyledLines = !dc->styledLines();
    g_plot.frameDrawn = g_plot.gridDrawn = g_plot.cursorDrawn = 0;
    dc->setMapMode(platform::MapMode::Text);
    const int w = g_surface->clientWidth(), h = g_surface->clientHeight();
    // The extents are set only for a positive client size; a zero-size window keeps the context's
    // defaults.
    if (w > 0 && h > 0) {
        dc->setWindowExtent(w, h);
        dc->setViewportExtent(w, h);
    }
    dc->setBackgroundMode(platform::BackgroundMode::Transparent);
    dc->setTextAlign(platform::TA_LEFT | platform::TA_TOP);
    dc->setFont(g_plot.font);
    dc->setTextColor(WindowTextColor);
    dc->setPen(g_plot.pens.foreground);
    return true;
}

void ReleasePlotContext()
{
    // The flush comes first because it draws on `screen`; once `screen` is null, pending lines
    // would be dropped undrawn.
    FlushPlotSteps();
    // `dc` is cleared only when it is the screen's, so a print or metafile context in use stays.
    if (g_plot.dc == g_plot.screen)
        g_plot.dc = nullptr;
    g_plot.screen = nullptr;
    g_plot.frameDrawn = g_plot.gridDrawn = g_plot.cursorDrawn = 0;
}

void RefreshPlot()
{
    if (EnsurePlotContext())
        RedrawPlot(0);
}

void ClearPlotArea()
{
    // The result is ignored: without a context only the flags below are reset.
    EnsurePlotContext();
    FlushPlotSteps();
    if (g_plot.mode == PlotDrawingMode::Screen && g_plot.dc && g_surface) {
        const int w = g_surface->clientWidth(), h = g_surface->clientHeight();
        g_plot.dc->fillRect(0, 0, w, h, g_plot.pens.backgroundBrush);
        g_surface->plotChanged(0, 0, w, h);
        // Erasing removes the cross drawn with the inverting pen, so the next `drawCross` must
        // draw it, not remove it.
        g_plot.cursorDrawn = 0;
        g_plot.lettersDrawn = 0;
    }
    g_plot.eraseOnRedraw = 0;
    g_plot.frameDrawn = 0;
    g_plot.gridDrawn = 0;
}

void ShowPlotGrid()
{
    if (EnsurePlotContext())
        DrawPlotGrid(g_plot.gridOn);
}

bool ToggleSquarePlot()
{
    g_plot.square = !g_plot.square;
    return g_plot.square != 0;
}

void ApplyPlotSettings()
{
    g_plot.gridOn = Settings().sim_grid != 0;
    // Mode setting 0 is plot mode; with it off, the context is left untouched.
    g_plot.plotMode = Settings().mode == 0;
    if (!g_plot.plotMode)
        return;
    ReleasePlotContext();
    RefreshPlot();
    ShowPlotGrid();
}

void ComputePlotLayout(int clientWidth, int clientHeight)
{
    PlotArea& a = g_plot.area;
    // The margins are 140 on the left, 24 on the right, top and bottom. A client of 800×600 gives
    // width 636 and height 552, so right is 776 and bottom is 576. A square plot makes both 552,
    // and right becomes 692.
    a.left = 140;
    a.top = 24;
    a.width = std::max(clientWidth - 164, 0);
    a.height = std::max(clientHeight - 48, 0);
    if (g_plot.square)
        a.width = a.height = std::min(a.width, a.height);
    a.right = a.left + a.width;
    a.bottom = a.top + a.height;
}

LabelRect LabelAt(int kind, int x, int y, int characters, int curve)
{
    // Text is bottom-aligned at y, 7 units a character and 13 high: 3 characters at (100, 50) give
    // left 100, top 37, right 121, bottom 50.
    return LabelRect{kind, x, y - 13, x + 7 * characters, y, curve};
}

void RegisterLabel(const LabelRect& label)
{
    // While printing, the hit list keeps the screen's labels.
    if (g_plot.mode != PlotDrawingMode::Printing)
        g_plot.labels.append(label);
}

bool LabelOverlaps(int x, int y, int characters)
{
    const LabelRect c = LabelAt(0, x, y, characters, 0);
    for (const BdLink<LabelRect>* link = g_plot.labels.firstLink(); link; link = link->next()) {
        const LabelRect& r = link->value();
        // Half-open spans overlap when either starts inside the other; rectangles that only touch
        // at an edge do not overlap.
        const bool across = (c.left <= r.left && r.left < c.right) || (r.left <= c.left && c.left < r.right);
        const bool down = (c.top <= r.top && r.top < c.bottom) || (r.top <= c.top && c.top < r.bottom);
        if (across && down)
            return true;
    }
    return false;
}

void PlotClick(int x, int y)
{
    for (const BdLink<LabelRect>* link = g_plot.labels.firstLink(); link; link = link->next()) {
        const LabelRect& r = link->value();
        if (x < r.left || x >= r.right || y < r.top || y >= r.bottom)
            continue;
        // The first label hit takes the click. A title label is below `LabelCurve`, so it opens
        // nothing; an axis text opens the specifications at 0.
        if (r.kind >= LabelCurve && g_hooks.openPlotSpecs)
            g_hooks.openPlotSpecs(r.kind == LabelCurve ? r.curve : 0);
        return;
    }
    const PlotArea& a = g_plot.area;
    // Outside any label, the point must lie within the plot area (edges included) and the current
    // run must have X values.
    if (a.width <= 0 || a.height <= 0 || x < a.left || x > a.right || y < a.top || y > a.bottom ||
        !g_x.slot[0].holdsBuffer())
        return;
    // Fractions count from the left and from the bottom: with left 140 and width 636, x = 458
    // gives fx = 0.5.
    const double fx = double(x - a.left) / a.width, fy = double(a.bottom - y) / a.height;
    if (g_hooks.pointChosen)
        g_hooks.pointChosen(fx, fy);
    PlaceCursor(fx, fy);
}
