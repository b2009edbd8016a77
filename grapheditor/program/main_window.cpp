// The graph editor's main window.
#include "grapheditor/program/main_window.h"

#include "grapheditor/program/editor_interaction.h"
#include "grapheditor/program/model_commands.h"
#include "grapheditor/program/navigation.h"
#include "grapheditor/program/processing_handoff.h"
#include "grapheditor/program/selection.h"

#include "common/about_dialog.h"
#include "common/canvas_window.h"
#include "common/dialog_fonts.h"
#include "common/document_printing.h"
#include "common/launcher.h"
#include "common/message_boxes.h"
#include "common/name_chooser_dialog.h"
#include "common/property_dialogs.h"
#include "common/startup.h"
#include "grapheditor/drawing_layer.h"
#include "grapheditor/graph_model_reader.h"
#include "grapheditor/graph_objects.h"
#include "grapheditor/graph_rendering.h"
#include "grapheditor/symbol_tables.h"
#include "platform/core/file_system.h"
#include "platform/core/message_numbers.h"
#include "platform/core/window_messages.h"
#include "platform/qt/artwork.h"
#include "platform/qt/help.h"
#include "platform/qt/printing.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

namespace {

/// The selection tool's part of the canvas's mouse handling.
void selectAt(int x, int y)
{
    // hit_object moves px and py onto the anchor of the object it finds, so it gets copies.
    // hit_connection is then tested with the unmoved point.
    platform::Point point = device_to_drawing(x, y);
    int px = point.x, py = point.y;
    void* object = nullptr;
    // A submodel or PIO box wins over a connection under the same point. Connections are searched
    // only when no box holds the point. Clicking empty space clears the selection.
    const int kind = hit_object(CurrentModel(), px, py, object);
    if (kind == 1)
        select_object(SELECT_SUBMODEL, object, 0);
    else if (kind == 2)
        select_object(SELECT_PIO, object, 0);
    else if (Connection* connection = hit_connection(CurrentModel(), point.x, point.y))
        select_object(SELECT_CONNECTION, connection, 0);
    else
        clear_selection();
}

/// The name the model is printed under.
std::string printedName()
{
    // The same name is used for the print job's document name and for the proposed print file.
    return Editor().modelName.empty() ? "untitled" : Editor().modelName;
}

} // namespace

// The first hook is SelectOnCanvas and the other five start empty. Every caller tests a hook
// before calling it, so a command whose hook is empty does nothing.
WindowHooks& MainWindowHooks()
{
    static WindowHooks hooks{SelectOnCanvas, {}, {}, {}, {}, {}};
    return hooks;
}

// Both button-down messages select what is under the pointer. actOnMessage also routes a right
// button-down here before it opens the pop-up, so the pop-up acts on the new selection.
void SelectOnCanvas(const platform::Message& message)
{
    // The pointer position is packed in lParam in device coordinates; selectAt converts it to
    // drawing coordinates.
    const int x = platform::paramX(message.lParam), y = platform::paramY(message.lParam);
    switch (message.number) {
    case platform::WM_LBUTTONDOWN:
    case platform::WM_RBUTTONDOWN:
        selectAt(x, y);
        break;
    // A right double-click first selects. On a submodel with a type, it descends into that type.
    // On empty space (no selection left), it goes up to the parent. On a PIO or connection,
    // nothing further happens.
    case platform::WM_RBUTTONDBLCLK: {
        selectAt(x, y);
        if (Submodel* submodel = selected_submodel()) {
            if (submodel->type)
                ShowSubmodel(*submodel->type, submodel->name);
        } else if (!has_selection()) {
            ShowParent();
        }
        break;
    }
    default:
        break;
    }
}

TQNBGEWindow::TQNBGEWindow(std::vector<std::string> words)
    : FrameWindow(SiblingTable[0].windowClass), m_words(std::move(words))
{
    setWindowTitle(QStringLiteral("Graph Editor"));
    platform::setWindowIcon(*this, "IC_QNBGE22", true);
    move(205, 40);
    resize(780, 560);
    setMenuDescription("MN_QNBGE", GraphEditorMenu());
    setToolBar(GraphEditorToolBar());
    setCommandHints(GraphEditorHints());
    setAccelerators(GraphEditorAccelerators());
    // Before any menu opens, command enabling is recomputed, so its items reflect the current
    // state.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, [] { RefreshCommands(); });

    // m_snapItem is given the width of "Snap to Grid" plus 8 pixels. setSnapText switches it
    // between that text and "", and the reserved width keeps the status bar from shifting.
    m_item805 = new QLabel(this);
    m_item805->setObjectName(QStringLiteral("id805"));
    m_snapItem = new QLabel(this);
    m_snapItem->setObjectName(QStringLiteral("id806"));
    m_snapItem->setMinimumWidth(m_snapItem->fontMetrics().horizontalAdvance(QStringLiteral("Snap to Grid")) + 8);
    setStatusText("");
    statusBar()->addPermanentWidget(m_item805);
    statusBar()->addPermanentWidget(m_snapItem);

    // The canvas paints through PaintGraphCanvas. The drawing layer is set up on the surface
    // before the mapping and symbols are loaded, and the destructor frees the symbols before
    // gdi_teardown.
    m_canvas = new TQNCanvas(this, "Canvas", true, PaintGraphCanvas);
    setCentralWidget(m_canvas);
    m_surface = std::make_unique<CanvasSurface>(*m_canvas);
    UseSymbolResources();
    gdi_setup(*m_surface);
    set_mapping();
    load_symbols();
    SetGraphView(&m_view);
    InstallEditorInteraction(m_canvas);
    // These are the handlers that HandleEditorMessage dispatches to, in the order of its action
    // list. Settings changes come back through settingsChanged on this window.
    m_messageActions = {OnProcessModel, OnProcessorExited, OnProcessingDone,
                        [](const std::string& name) { OpenAskedModel(name); },
                        [this] { settingsChanged(); }, OnProgramLaunched, OnProcessorStart};
    // A message that opens a box waits for the one being handled, also when that one's box has just closed.
    m_held.setOneAtATime(true);
}

// The editor's frame pointer is cleared only when it points at this window. The model is cleared
// while the view is still set, and the view is unset only after that.
TQNBGEWindow::~TQNBGEWindow()
{
    if (Editor().frame == this)
        Editor().frame = nullptr;
    RemoveEditorInteraction();
    clear_model();
    SetGraphView(nullptr);
    free_symbols();
    gdi_teardown();
    DeleteDialogFonts();
}

// The timer later closes the startup box in handleTimer. A failure of the startup box, the about
// box or the settings returns false. InitEditor runs last because ApplyToolProperties, which it
// calls, reads the settings loaded just before.
bool TQNBGEWindow::SetupWindow()
{
    startWindowTimer(StartupBoxTimerId, StartupBoxTimeoutMs);
    SetMessageOwner(handle());
    if (!ShowStartupBox() || !CreateAboutBox(m_canvas))
        return false;
    SetAboutBoxParent(m_canvas);
    SetPropertiesParent(m_canvas);
    Startup().StartupDirectory = platform::executableDirectory();
    if (!StartupSettings(m_words, 1, ShowConfirmLines))
        return false;
    InitEditor(*this);
    return true;
}

void TQNBGEWindow::setTitle(const std::string& title)
{
    setWindowTitle(QString::fromStdString(title));
}

// A kept text becomes the lasting status, and any passing text is cleared so the kept text shows.
void TQNBGEWindow::keepStatus(const std::string& text)
{
    clearPassingText();
    setStatusText(text);
}

// An empty passing text only takes the current passing text away.
void TQNBGEWindow::passStatus(const std::string& text)
{
    if (text.empty())
        clearPassingText();
    else
        showPassingText(text);
}

bool TQNBGEWindow::isMinimised() const
{
    return isMinimized();
}

CommandConditions TQNBGEWindow::commandConditions() const
{
    CommandConditions conditions;
    conditions.hasParent = HasParent() != 0;
    conditions.somethingSelected = has_selection() != 0;
    conditions.submodelSelected = selection_is_submodel() != 0;
    conditions.submodelShown = IsSubmodelShown() != 0;
    return conditions;
}

// The eight menu-bar positions and each id from EnabledCommandIds are enabled or disabled by the
// same mask and conditions.
void TQNBGEWindow::applyCommandMask(std::uint32_t mask)
{
    const CommandConditions conditions = commandConditions();
    for (int position = 0; position < 8; ++position)
        enableMenuBarEntry(position, MenuBarEntryEnabled(position, mask, conditions));
    for (int id : EnabledCommandIds())
        enableCommand(id, CommandEnabled(id, mask, conditions));
}

void TQNBGEWindow::chooseModelName(const std::string& title, int category, ChosenNameCallback callback, int mode)
{
    ChooseModelName(m_canvas, title, category, std::move(callback), mode);
}

void TQNBGEWindow::setSnapText(const std::string& text)
{
    m_snapItem->setText(QString::fromStdString(text));
}

void TQNBGEWindow::repaintCanvas()
{
    invalidate_canvas();
    m_canvas->update();
}

// Incoming messages go through m_held. As set in the constructor, it lets them through one at a
// time.
void TQNBGEWindow::handleMessage(const platform::Message& message)
{
    m_held.take(message);
}

// Editor messages are tried first. If one is handled, commands are refreshed and the switch is
// skipped. Every other path also ends with RefreshCommands.
void TQNBGEWindow::actOnMessage(const platform::Message& message)
{
    if (HandleEditorMessage(message, m_messageActions)) {
        RefreshCommands();
        return;
    }
    switch (message.number) {
    case UM_STATUS_TEXT:
        if (message.text)
            ShowStatus(*message.text, 1);
        break;
    case platform::WM_LBUTTONDOWN:
    case platform::WM_LBUTTONUP:
    case platform::WM_LBUTTONDBLCLK:
    case platform::WM_RBUTTONDBLCLK:
    case platform::WM_MOUSEMOVE:
        if (MainWindowHooks().canvasMouse)
            MainWindowHooks().canvasMouse(message);
        break;
    case platform::WM_RBUTTONDOWN:
        // What is under the pointer is selected first, so that the pop-up works on it.
        if (MainWindowHooks().canvasMouse)
            MainWindowHooks().canvasMouse(message);
        // No pop-up opens while the window is minimised.
        if (!isMinimised())
            showCanvasPopup(platform::paramX(message.lParam), platform::paramY(message.lParam));
        break;
    case platform::WM_KEYDOWN:
    case platform::WM_KEYUP:
    case platform::WM_CHAR:
        if (MainWindowHooks().canvasKey)
            MainWindowHooks().canvasKey(message);
        break;
    default:
        break;
    }
    RefreshCommands();
}

// Pop-up items are grayed by the same CommandEnabled test as the menus, so both always agree.
void TQNBGEWindow::showCanvasPopup(int x, int y)
{
    const std::uint32_t mask = Editor().machine.mask();
    const CommandConditions conditions = commandConditions();
    std::vector<platform::MenuItem> items = CanvasPopupMenu();
    for (platform::MenuItem& item : items)
        item.grayed = !CommandEnabled(item.id, mask, conditions);
    popupMenu(items, m_canvas->mapToGlobal(QPoint(x, y)));
}

// The install directory is read once per command; the help file paths below are built from it.
void TQNBGEWindow::handleCommand(int id)
{
    const std::string install = Startup().InstallDirectory;
    switch (id) {
    case CM_NEW_GRAPH:
        NewGraphCommand();
        break;
    case CM_NEW_WIZARD:
        LaunchProgram(1, std::nullopt, UM_NEW_WIZARD_MODEL);
        break;
    case CM_NEW_BLANK:
        LaunchProgram(1, std::nullopt, UM_NEW_BLANK_MODEL);
        break;
    case CM_OPEN:
        OpenCommand();
        break;
    case CM_SAVE:
    case CM_CHECK_SAVE:
        SaveCommand();
        break;
    case CM_SAVE_AS:
        SaveAsCommand();
        break;
    // The proposed print file goes beside the model's folder, falling back to the first model
    // directory when none is set, and is named after printedName.
    case CM_PRINT: {
        TQNBGEOut printout;
        printout.setDocumentName(printedName());
        ProposePrintFileBesideModel(m_printer, ModelFolder(), printedName());
        PrintDocument(printout, m_printer, true, this);
        break;
    }
    case CM_PRINTER_SETUP:
        ProposePrintFileBesideModel(m_printer, ModelFolder(), printedName());
        platform::setupPrinter(m_printer, this);
        break;
    case CM_EXPORT_METAFILE:
        export_drawing(1);
        break;
    case CM_EXPORT_CLIPBOARD:
        export_drawing(0);
        break;
    case CM_EXIT:
        close();
        break;
    // Every object is laid out again, then the canvas is repainted and the lasting status text is
    // cleared.
    case CM_REDRAW_ALL:
        layout_all(CurrentModel());
        repaintCanvas();
        ShowStatus("", 1);
        break;
    case CM_SHOW_PARENT:
        ShowParent();
        break;
    case CM_SHOW_SUBMODEL:
        if (Submodel* submodel = selected_submodel(); submodel && submodel->type)
            ShowSubmodel(*submodel->type, submodel->name);
        break;
    case CM_DELETE:
        deleteSelection();
        break;
    case CM_ATTRIBUTES:
        if (MainWindowHooks().attributes)
            MainWindowHooks().attributes();
        break;
    case CM_CONNECTIONS:
        if (MainWindowHooks().connections)
            MainWindowHooks().connections();
        break;
    case CM_DRAW_POPUP:
        if (MainWindowHooks().drawPopup)
            MainWindowHooks().drawPopup();
        break;
    case CM_MODEL_PROPERTIES:
        if (MainWindowHooks().modelProperties)
            MainWindowHooks().modelProperties();
        break;
    case CM_PROCESSOR_PROPERTIES:
        ShowModelProcessorProperties();
        break;
    case CM_TOOL_PROPERTIES:
        ShowGraphEditorProperties([] { return ApplyToolProperties(); });
        break;
    case CM_LIBRARY_PROPERTIES:
        ShowPathFinder([] {
            if (Hooks().refreshLibraryList)
                Hooks().refreshLibraryList();
        });
        break;
    case CM_CAUSAL_ANALYSIS:
        ProcessCommand(PROCESS_CAUSAL_ANALYSIS);
        break;
    case CM_COMPLETE_PROCESSING:
        ProcessCommand(PROCESS_COMPLETE);
        break;
    // With no submodel selected, generate_c_code gets an empty name.
    case CM_CCODE: {
        Submodel* submodel = selected_submodel();
        generate_c_code(submodel ? submodel->name : std::string());
        break;
    }
    case CM_SIMULATION:
        SimulationCommand();
        break;
    case CM_EQUATION_EDITOR:
        LaunchProgram(1, std::nullopt, 0);
        break;
    case CM_SIMULATOR:
        LaunchProgram(2, std::nullopt, 0);
        break;
    case CM_HELP_CONTENTS:
        showHelpFile(install + "/help/orvanta.hlp", platform::HELP_CONTEXT, 2);
        break;
    case CM_HELP_DEMO:
        showHelpFile(install + "/help/orvantadmo.hlp", platform::HELP_CONTENTS, 0);
        break;
    case CM_HELP_TUTORIAL:
        showHelpFile(install + "/tutorial/orvantatut.hlp", platform::HELP_CONTENTS, 0);
        break;
    case CM_HELP_USING:
        showHelpFile(install + "/help/orvanta.hlp", platform::HELP_HELPONHELP, 2);
        break;
    case CM_HELP_ABOUT:
        CreateAboutBox(m_canvas);
        ShowAboutBox("Orvanta  Graph Editor");
        break;
    default:
        // Undo, Cut, Copy, Paste and Ctrl+F4 do nothing.
        break;
    }
    // Every command except CM_CHECK_SAVE restores the message owner. Commands are refreshed after
    // every command.
    if (id != CM_CHECK_SAVE)
        RestoreMessageOwner();
    RefreshCommands();
}

// The selection is cleared before the guard is asked, so a refused delete still leaves nothing
// selected. kGuardAction is indexed by kind, so kind must stay within 0 to 3. Any kind other than
// connection or submodel is deleted as a PIO.
void TQNBGEWindow::deleteSelection()
{
    const int kind = selection_kind();
    void* object = selected_object();
    if (kind == SELECT_NONE)
        return;
    ClearAnnotation();
    clear_selection();
    static constexpr int kGuardAction[] = {0, 5, 6, 8};
    if (!View().editorGuard(kGuardAction[kind], object))
        return;
    GraphModel& model = CurrentModel();
    if (kind == SELECT_CONNECTION)
        delete_connection(model, static_cast<Connection*>(object));
    else if (kind == SELECT_SUBMODEL)
        delete_submodel(model, static_cast<Submodel*>(object));
    else
        delete_pio(model, static_cast<Pio*>(object));
    SetEdited();
}

// The last help file shown is recorded so that closeEvent can send HELP_QUIT to it.
void TQNBGEWindow::showHelpFile(const std::string& file, unsigned command, long data)
{
    m_helpUsed = true;
    m_lastHelpFile = file;
    platform::showHelp(handle(), file, command, data);
}

// Only the startup timer counts. It is killed first so the box is closed just once.
void TQNBGEWindow::handleTimer(int id)
{
    if (id != StartupBoxTimerId)
        return;
    killWindowTimer(id);
    CloseStartupBox();
}

// Settings are read again before the library list is rebuilt from them.
void TQNBGEWindow::settingsChanged()
{
    StartupSettings(m_words, 1, ShowConfirmLines);
    if (Hooks().refreshLibraryList)
        Hooks().refreshLibraryList();
}

// The processor is closed first, even when the user then cancels the quit. An edited model needs
// confirmation; Cancel ignores the event and keeps the window open.
void TQNBGEWindow::closeEvent(QCloseEvent* event)
{
    CloseProcessor();
    if (CurrentModel().edited &&
        !ShowConfirm("Cancel, do NOT quit", "Discard edits, then Quit",
                     {"The model in the Bond-Graph Editor has been edited.", "Press OK to discard edits and quit,",
                      "or Cancel to go back and save the model."})) {
        event->ignore();
        return;
    }
    if (m_helpUsed)
        platform::showHelp(handle(), m_lastHelpFile, platform::HELP_QUIT, 0);
    FrameWindow::closeEvent(event);
}

// Minimising hides the processor log; restoring repaints and shows it again. The title is rebuilt
// because TitleText gives a short form when minimised, e.g. an edited "pump2" shows as ">pump2".
void TQNBGEWindow::changeEvent(QEvent* event)
{
    FrameWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized()) {
        HideProcessorLog();
    } else {
        repaintCanvas();
        ShowProcessorLog();
    }
    UpdateTitle(Editor().modelName);
}
