// Printing and metafiles. Drawing into another context keeps the window's own state:
// its hit list and what its picture shows are as they were afterwards.
#include "simulator/plot_export.h"

#include "common/message_boxes.h"
#include "common/model_file_names.h"
#include "common/startup.h"
#include "platform/core/file_system.h"
#include "platform/core/metafile_writer.h"
#include "platform/core/wait_cursor.h"
#include "simulator/plot_buffers.h"
#include "simulator/plot_drawing.h"
#include "simulator/run_state.h"
#include "simulator/simulator_state.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

using platform::DeviceContext;

namespace {

/// While it lives, the plot draws into another context in another mode.
class OtherContext {
public:
    // The comma expression in the initialiser calls FlushPlotSteps before saveState, so pending
    // steps go to the window's own context before its state is copied and the context is swapped.
    // The hit labels are cleared and frame and grid are marked undrawn, so the other context
    // starts from an empty list with specsChanged set.
    OtherContext(DeviceContext& dc, PlotDrawingMode mode) : m_saved((FlushPlotSteps(), saveState()))
    {
        PlotState& p = Plot();
        p.dc = &dc;
        p.mode = mode;
        p.labels.clear();
        p.specsChanged = 1;
        p.frameDrawn = p.gridDrawn = 0;
    }
    // Only the fields copied in saveState come back. The printer facts, print scale and font that
    // PrintPlot changes are undone here. The labels gathered while drawing elsewhere are replaced
    // by the window's own, moved back from the copy.
    ~OtherContext()
    {
        PlotState& p = Plot();
        p.dc = m_saved.dc;
        p.mode = m_saved.mode;
        p.printScale = m_saved.printScale;
        p.monochrome = m_saved.monochrome;
        p.noStyledLines = m_saved.noStyledLines;
        p.font = m_saved.font;
        p.frameDrawn = m_saved.frameDrawn;
        p.gridDrawn = m_saved.gridDrawn;
        p.eraseOnRedraw = m_saved.eraseOnRedraw;
        p.specsChanged = m_saved.specsChanged;
        p.cursorDrawn = m_saved.cursorDrawn;
        p.labels = std::move(m_saved.labels);
    }
    // Copying is deleted so the saved state is restored exactly once.
    OtherContext(const OtherContext&) = delete;
    OtherContext& operator=(const OtherContext&) = delete;

private:
    // The labels are copied, not moved, so the window keeps its list until the constructor clears
    // it.
    static PlotState saveState()
    {
        const PlotState& p = Plot();
        PlotState saved;
        saved.dc = p.dc;
        saved.mode = p.mode;
        saved.printScale = p.printScale;
        saved.monochrome = p.monochrome;
        saved.noStyledLines = p.noStyledLines;
        saved.font = p.font;
        saved.frameDrawn = p.frameDrawn;
        saved.gridDrawn = p.gridDrawn;
        saved.eraseOnRedraw = p.eraseOnRedraw;
        saved.specsChanged = p.specsChanged;
        saved.cursorDrawn = p.cursorDrawn;
        saved.labels = p.labels;
        return saved;
    }

    PlotState m_saved;
};

/// The layout of the window the plot is shown in; false without one.
bool windowLayout()
{
    // Both a surface and a usable plot context are needed. The layout is recomputed for the
    // window's client size, so printing and metafiles start from the window's own layout.
    PlotSurface* surface = CurrentPlotSurface();
    if (!surface || !EnsurePlotContext())
        return false;
    ComputePlotLayout(surface->clientWidth(), surface->clientHeight());
    return true;
}

// Leaves a tenth more than the plot area's right edge; an area.right of 500 gives a picture 550
// wide.
int pictureWidth() { return int(std::trunc(Plot().area.right * 1.1)); }
int pictureHeight() { return int(std::trunc(Plot().area.bottom * 1.1)); }

} // namespace

// With no positive size the aspect is taken as 1, and a zero width gives a fixed 25000. Clamping
// to 2e9 keeps the int casts in range. For right 500, bottom 250 and width 1000, x is 13750 and y
// is 6875. With width 10, x would be 1375000, so the wider side is held at 65534: x is 65534 and y
// is 32767.
PictureExtents ClipboardPictureExtents(int right, int bottom, int width)
{
    const double aspect = bottom > 0 && right > 0 ? double(right) / bottom : 1.0;
    PictureExtents e;
    e.x = width == 0 ? 25000 : int(std::min(std::trunc(right * 1.1 / width * 25000), 2e9));
    e.y = int(std::min(std::trunc(e.x / aspect), 2e9));
    if (e.x > 65535 || e.y > 65535) {
        if (aspect < 1) {
            e.y = 65534;
            e.x = int(std::trunc(e.y * aspect));
        } else {
            e.x = 65534;
            e.y = int(std::trunc(e.x / aspect));
        }
    }
    return e;
}

// The scale is the smaller of the page-to-window ratios, so the whole window fits the page with
// its aspect kept. A 800 by 600 window on a 4800 by 6000 page gives min(6, 10) = 6. Returns false,
// printing nothing, when there is no window layout.
bool PrintPlot(DeviceContext& printer, int pageWidth, int pageHeight, bool printerFacts)
{
    if (!windowLayout())
        return false;
    platform::ScopedWaitCursor busy;
    const PlotSurface& surface = *CurrentPlotSurface();
    const int w = surface.clientWidth(), h = surface.clientHeight();
    const double scale = w > 0 && h > 0 ? std::min(double(pageWidth) / w, double(pageHeight) / h) : 1.0;
    // This is constructed after the scale is taken from the window and before Plot() is changed.
    // That way printScale, monochrome, noStyledLines and font all come back when the function
    // returns.
    OtherContext other(printer, PlotDrawingMode::Printing);
    PlotState& p = Plot();
    if (printerFacts) {
        // Fewer than 3 bits per pixel count as monochrome.
        p.monochrome = printer.bitsPerPixel() < 3;
        p.noStyledLines = !printer.styledLines();
    }
    p.printScale = scale;
    // Font sizes follow the page scale and are truncated, so a height of 13 at scale 6 becomes 78.
    p.font.pixelHeight = int(std::trunc(p.font.pixelHeight * scale));
    p.font.pixelWidth = int(std::trunc(p.font.pixelWidth * scale));
    printer.setBackgroundMode(platform::BackgroundMode::Transparent);
    printer.setTextAlign(platform::TA_LEFT | platform::TA_TOP);
    printer.setTextColor(WindowTextColor);
    printer.setFont(p.font);
    RedrawPlot(1);
    return true;
}

// The anisotropic mapping takes the picture's logical width and height independently to whatever
// viewport the target sets. This is also the callback putPicture draws the clipboard picture with.
void DrawPlotPicture(DeviceContext& dc)
{
    if (!windowLayout())
        return;
    OtherContext other(dc, PlotDrawingMode::Metafile);
    const PlotState& p = Plot();
    dc.setMapMode(platform::MapMode::Anisotropic);
    dc.setWindowExtent(pictureWidth(), pictureHeight());
    dc.setWindowOrigin(0, 0);
    dc.setTextAlign(platform::TA_LEFT | platform::TA_TOP);
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    dc.setPen(p.pens.foreground);
    dc.setBrush(p.pens.foregroundBrush);
    dc.setFont(p.font);
    RedrawPlot(1);
}

// A toFile of zero copies to the clipboard; any other value writes a metafile named after the
// model and experiment. Each failure shows a message and returns false.
bool CopySimulationToMetafile(int toFile)
{
    PlotSurface* surface = CurrentPlotSurface();
    const ExperimentRecord& e = Experiment();
    if (!toFile) {
        ShowStatus("Copying simulation result to the clipboard...", false);
        if (!windowLayout()) {
            ShowMessage({"Cannot create meta file : Clipboard"});
            return false;
        }
        const PictureExtents extents = ClipboardPictureExtents(Plot().area.right, Plot().area.bottom, Plot().area.width);
        // Spreads pictureWidth units over extents.x / 2540 inches. A width of 550 on 13750 gives
        // 550 * 2540 / 13750 = 101.6, which rounds to 102. The max calls keep the divisor and the
        // result at least 1.
        const int unitsPerInch = std::max(1, int(std::lround(pictureWidth() * 2540.0 / std::max(extents.x, 1))));
        // A failed putPicture is reported as the clipboard being held elsewhere.
        if (!surface->putPicture(pictureWidth(), pictureHeight(), unitsPerInch, DrawPlotPicture)) {
            ShowMessage({"Error: Could not get control of the clipboard", "since it is used by another program."});
            ShowStatus("Error: Clipboard in use.", false);
            return false;
        }
        ShowStatus("Simulation result is copied to the clipboard.", false);
        return true;
    }

    const std::string dir = Startup().WorkingDirectory + "/" + e.modelName;
    // A nonzero result is an error code, which FolderErrorLines turns into message lines.
    if (const int error = platform::makeOwnDirectory(dir)) {
        ShowMessageLines(FolderErrorLines(dir, error));
        return false;
    }
    // The folder is made before this check, so an empty experiment name still leaves the folder in
    // place.
    if (e.experimentName.empty()) {
        ShowMessage({"Error: could not create " + dir + "/" + e.experimentName + ".wmf"});
        return false;
    }
    std::error_code error;
    // The error_code overload reports failure in error instead of throwing.
    const std::string path =
        std::filesystem::absolute(MakeMetafileName(dir, e.modelName, e.experimentName), error).lexically_normal();
    if (error) {
        ShowMessage({"Error creating meta file"});
        return false;
    }
    ShowStatus("Copying simulation result to metafile...", false);
    // The layout is checked only after the path is built, so the message can name the file.
    if (!windowLayout()) {
        ShowMessage({"Cannot create meta file : " + path});
        return false;
    }
    platform::MetafileDeviceContext metafile({}, surface->measuringContext());
    DrawPlotPicture(metafile);
    if (!metafile.save(path)) {
        ShowMessage({"Cannot create meta file : " + path});
        return false;
    }
    // The bytes are kept only after a successful save.
    Plot().lastMetafile = metafile.bytes();
    ShowStatus("Simulation result is printed as metafile: " + path, false);
    return true;
}
