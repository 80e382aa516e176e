#pragma once
// The in-game menu of a stage: three tab pages (pause, castle map, collection) and two option pages
// (display, key configuration) entered from the pause page. It is a plain member of the stage task
// and lives exactly as long as it: the task's constructor builds it, the task's exit releases it.
//
// While isOpen_ is set the stage task calls update instead of updating the world, and draw in its
// 2D pass. The task opens the menu on Start (its own conditions); the demo controller clears
// pauseAllowed_ while an event runs.
//
// Every page shares one state machine: state_ picks the page, stateFrame_ runs the page's fade-in
// (frames 0 to 11), its active frame 12 and its fade-out to frame 24 (a tab switch); subState_ and
// subFrame_ run the page's dialogs the same way. Sprites are grey-tinted animation objects of bank
// 6, file 10000, data id 10300: a tint (alpha << 24) | 0x808080 with alpha 0 hides a sprite.
//
// The menu reads page by page: PauseMenu.cpp holds the shared core (sprites, states, opening and
// closing, the tab timeline, the dialog timeline, sounds), PauseMenuInput.cpp the input and hit
// rectangles, MenuDraw.cpp what every page drawing shares, and each page has a file of its model and
// one of its drawing (PausePage, DisplayPage, KeyConfigPage, MapPage, CollectionPage).
//
// Main thread only (the stage task's update and 2D draw, and the load-queue callback that attaches
// the sprites).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/world/Anime.h"
#include "source/Mirrow/MirrowFormat.h"

namespace Dovk::Mirrow {
class CGraAnmRes;
}

namespace Tavrin {

struct stcMapTexture;
struct stcCollectionTexture;
struct stcMapString;
struct stcTimeAttack;

enum eMENU_STATE {
  MENU_STATE_CLOSED = 0,
  MENU_STATE_OPENING = 1,
  MENU_STATE_PAUSE = 2,
  MENU_STATE_MAP = 3,
  MENU_STATE_COLLECTION = 4,
  MENU_STATE_CLOSING = 5,
  MENU_STATE_RESTART = 6,
  MENU_STATE_DISPLAY = 7,
  MENU_STATE_KEYCONFIG = 8,
};

// Tabs (tab_).
constexpr int kMenuTabPause = 0;
constexpr int kMenuTabMap = 1;
constexpr int kMenuTabCollection = 2;

// The page timeline: a page fades in up to its active frame, and a tab switch fades it out up to
// the switch frame. The opening and the closing each take 30 frames.
constexpr int kMenuPageActiveFrame = 12;
constexpr int kMenuPageSwitchFrame = 24;
constexpr int kMenuFadeFrames = 30;
// A yes that leaves the menu for the game (travel, a restart, a time attack, an event replay) takes
// effect this many frames later, while the screen fades to black.
constexpr int kMenuDepartureFrames = 30;

// The grey tint with alpha 0: the sprite is fully transparent.
constexpr std::uint32_t kMenuTintHidden = 0x808080;
constexpr std::uint32_t menuTint(std::uint32_t alpha) { return ((alpha & 0xFFu) << 24) | kMenuTintHidden; }

// Sub-state of the collection page that shows a note; it survives the state changes of the
// opening, so that a menu opened on a picked-up note shows it.
constexpr int kMenuSubStateNoteViewer = 4;

// Sound-table rows of the menu's sounds.
constexpr int kMenuSeOpen = 108;
constexpr int kMenuSeClose = 109;
constexpr int kMenuSeCursor = 110;
constexpr int kMenuSeDecide = 111;
constexpr int kMenuSeCancel = 112;
constexpr int kMenuSeCursorSecond = 165;

// Hit rectangles of the logical 960 x 544 screen (hitRects_ indices).
constexpr int kMenuRectCount = 59;
constexpr int kMenuRectArrowLeft = 0;
constexpr int kMenuRectArrowRight = 1;
constexpr int kMenuRectDecide = 2;
constexpr int kMenuRectBack = 3;
constexpr int kMenuRectTabPause = 4;
constexpr int kMenuRectTabMap = 5;
constexpr int kMenuRectTabCollection = 6;
constexpr int kMenuRectYes = 7;
constexpr int kMenuRectNo = 8;
constexpr int kMenuRectPauseRow0 = 11;  // to 17, one per pause row
constexpr int kMenuRectBgmLevel0 = 18;  // to 23, BGM levels 0 to 5
constexpr int kMenuRectSeLevel0 = 24;   // to 29, SE levels 0 to 5
constexpr int kMenuRectEnglish = 30;
constexpr int kMenuRectJapanese = 31;
constexpr int kMenuRectDisplayRow0 = 32;  // to 35, one per display row
constexpr int kMenuRectFullScreenOff = 36;
constexpr int kMenuRectFullScreenOn = 37;
constexpr int kMenuRectBorderlessOff = 38;
constexpr int kMenuRectBorderlessOn = 39;
constexpr int kMenuRectVsyncOff = 40;
constexpr int kMenuRectVsyncOn = 41;
constexpr int kMenuRectModeDecide = 42;
constexpr int kMenuRectKeyboardPage = 43;
constexpr int kMenuRectPadPage = 44;
constexpr int kMenuRectApplyKeys = 45;
constexpr int kMenuRectDefaultKeys = 46;
constexpr int kMenuRectPreviousPage = 9;
constexpr int kMenuRectNextPage = 10;
constexpr int kMenuRectMapRoom = 47;  // 48 stage 1, 49 stage 11, 50 stage 407
constexpr int kMenuRectMapDecideTimeAttack = 51;
constexpr int kMenuRectRecords = 52;
constexpr int kMenuRectTimeAttack = 53;
constexpr int kMenuRectResetRecord = 54;
constexpr int kMenuRectTimeAttackChoice0 = 55;  // to 57
// Places of the map page's row of time-attack choices: a stage with more offers its first ones.
constexpr int kMapTimeAttackChoices = 3;
constexpr int kMenuRectCollectionItem = 58;

// Pause page rows (pauseRow_) and sub-states.
constexpr int kPauseRowBgm = 0;
constexpr int kPauseRowSe = 1;
constexpr int kPauseRowLanguage = 2;
constexpr int kPauseRowDisplay = 3;
constexpr int kPauseRowKeys = 4;
constexpr int kPauseRowQuit = 5;
constexpr int kPauseRowDelete = 6;
constexpr int kPauseSubDeleteAsk = 2;
constexpr int kPauseSubDeleteConfirm = 3;
constexpr int kPauseSubDeleteWait = 4;
constexpr int kPauseSubDeleted = 5;
constexpr int kPauseSubQuitAsk = 6;

// Sub-state of the display page that shows the resolution list.
constexpr int kDisplaySubModeList = 1;

// Key configuration: sub-states and device pages (keyDevicePage_).
constexpr int kKeySubCapture = 1;
constexpr int kKeySubLeaveAsk = 2;
constexpr int kKeySubCloseAsk = 3;
constexpr int kKeySubDefaultsAsk = 4;
constexpr int kKeyPagePad = 0;
constexpr int kKeyPageKeyboard = 1;

// Map page: pixels of a grid cell, sub-states.
constexpr float kMapColPixels = 57.0f;
constexpr float kMapRowPixels = 46.0f;
constexpr int kMapSubTravelAsk = 1;
constexpr int kMapSubRestartAsk = 2;
constexpr int kMapSubTimeAttackChoose = 3;
constexpr int kMapSubTimeAttackAsk = 4;
constexpr int kMapSubTravelling = 5;
constexpr int kMapSubRestarting = 6;
constexpr int kMapSubTimeAttackStarting = 7;
constexpr int kMapSubBlocked = 8;
constexpr int kMapSubRecords = 9;
constexpr int kMapSubRecordsTurn = 10;
constexpr int kMapSubResetChoose = 11;
constexpr int kMapSubResetAsk = 12;
// Record lines a page of the record list shows.
constexpr int kMapRecordsPerPage = 8;

// Collection page: pixels of a board cell, item types, sub-states.
constexpr float kCollectionCellPixels = 42.0f;
constexpr int kCollectionItemEvent = 1;
constexpr int kCollectionItemNote = 2;
constexpr int kCollectionItemMessage = 3;
constexpr int kCollectionItemDecoration = 4;
constexpr int kCollectionSubReplayAsk = 1;
constexpr int kCollectionSubReplaying = 2;
constexpr int kCollectionSubDecorationAsk = 3;
constexpr int kCollectionSubPageTurn = 5;
constexpr int kCollectionSubMessage = 6;

// Game flags of the pages: a stage visited (base + stage), a collection item opened (base + item),
// the head decoration worn.
constexpr int kFlagStageVisitedBase = 2000;
constexpr int kFlagItemOpenedBase = 7000;
constexpr int kFlagHeadDecoration = 960;

// Game flags set when the save data has been deleted.
constexpr int kFlagNewGameAfterDeletion = 2101;
constexpr int kFlagSaveDataDeleted = 918;
// The stage a new game starts on.
constexpr int kMenuRestartStage = 101;

struct stcMenuRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// One menu row: its sprite, the sprite that shows its value (or none), and its highlight counter
// (0 to 6; the row the cursor leaves and the row it enters start again at 0).
struct stcMenuRow {
  clsAnime anime;
  clsAnime* valueAnime = nullptr;
  int highlightFrame = 6;
};

struct stcMenuCollectionItem;

// One entry of a ring of highlights: a map room's stage or a collection item.
struct stcMenuHighlight {
  clsAnime anime;
  float col = 0.0f;
  float row = 0.0f;
  int stageId = 0;
  stcMenuCollectionItem* item = nullptr;
};

// One cell of the castle map.
struct stcMenuMapRoom {
  const stcMapTexture* texture = nullptr;
  const stcMapTexture* marker = nullptr;
  clsVector3 position{0.0f, 0.0f, 0.0f, 1.0f};
  std::uint32_t tint = 0;
  float col = 0.0f;
  float row = 0.0f;
  int stageId = 0;
  std::uint8_t isFirstCell = 0;
};

// One cell of the collection board.
struct stcMenuCollectionItem {
  const stcCollectionTexture* texture = nullptr;
  clsVector3 position{0.0f, 0.0f, 0.0f, 1.0f};
  std::uint32_t tint = 0;
  float col = 0.0f;
  float row = 0.0f;
  int itemId = 0;
  int itemTextureId = 0;
  int itemType = 0;
  int itemParam = 0;
};

// One line of the time-attack records.
struct stcMenuRecordLine {
  const stcMapString* name = nullptr;
  int variant = 0;
  std::string time;
};

// The four directions of a frame, with the repeat of the pad and the keyboard.
struct stcMenuDirections {
  bool up = false;
  bool down = false;
  bool left = false;
  bool right = false;
};

class clsPauseMenu {
 public:
  static constexpr int kAnimeBank = 6;
  static constexpr int kAnimeFile = 10000;
  static constexpr int kAnimeDataId = 10300;
  static constexpr int kPauseRowCount = 7;
  static constexpr int kDisplayRowCount = 4;
  static constexpr int kKeyRowCount = 12;
  static constexpr int kHighlightCount = 4;
  static constexpr int kModeCapacity = 30;

  // Sets the sprites up (their files are requested), applies the saved volumes and queues the
  // attachment of the sprites behind the files on load queue 1.
  clsPauseMenu();
  ~clsPauseMenu();
  clsPauseMenu(const clsPauseMenu&) = delete;
  clsPauseMenu& operator=(const clsPauseMenu&) = delete;

  // Load-queue callback: players for every sprite, then reset with the pause tab chosen.
  void onSpritesLoaded();
  // The stage task's exit: sprites, rooms, items and record lines go, and the menu's sound object.
  void release();

  // Opens the menu unless it is open (the argument is not used).
  void open(int unused);
  // Closes at once, giving the sound object back.
  void close();
  // One frame of the open menu; nothing at all in state 0.
  void update();
  // The current page (2D pass).
  void draw();
  void updateOpening();
  void updateClosing();
  // A state change; the display and key pages reset on entry. Sub-state 4 (a note requested by
  // the opening) survives it.
  void setState(int state);
  void setSubState(int subState);
  // Every page back to its start, the menu closed and allowed to open.
  void reset();
  // Posts the event on the menu's own sound object (registered on first use).
  void playMenuSound(const char* eventName);
  // Posts the event of a sound-table row; silent when the row is missing.
  void playMenuSoundId(int id);
  // The two sounds of a cursor move, a value change or a tab change.
  void playCursorSound();

  // Page tints: each tints its page's sprites and keeps the alpha in pageAlpha_.
  void setPausePageTint(std::uint32_t tint);
  void setMapPageTint(std::uint32_t tint);
  void setCollectionPageTint(std::uint32_t tint);
  void setDisplayPageTint(std::uint32_t tint);
  void setModeListTint(std::uint32_t tint);
  void setKeyConfigTint(std::uint32_t tint);
  // Frames of both volume gauges and knobs from the levels.
  void syncVolumeGauges();
  // Volume levels from the save image (each held to 0..5, a level outside reported) into the sound
  // engine and back into the save image.
  void applySavedVolumes();

  // The dialog timeline shared by the pages: entering a dialog, the fade-in step of frames 0 to
  // 11, the fade-out step of frames 13 to 23 and the end at frame 24 (next sub-state; the dialog
  // is no longer the one left with cancel).
  void enterDialog(int subState);
  void stepDialogFadeIn();
  void stepDialogFadeOut();
  void finishDialog(int nextSubState);
  // One frame of a dialog on that timeline, by subFrame_ as the frame begins: 0 to 11 fade the
  // dialog box (and the companion sprite, when given) in; 12 is the frame in which the page
  // decides (deciding adds 1 to subFrame_); 13 to 23 count on, fading out unless the dialog stays
  // shown for one that follows at once; from 24 on the decision takes effect (the caller leaves
  // the dialog).
  enum class eDialogPhase { Opening, Active, Closing, Finished };
  struct stcDialogStep {
    // A message that follows a question at once is shown already: it counts up without a fade-in.
    bool fadeIn = true;
    bool fadeOut = true;
    clsAnime* companion = nullptr;
  };
  eDialogPhase stepDialog(const stcDialogStep& step);
  eDialogPhase stepDialog() { return stepDialog(stcDialogStep{}); }
  // One frame of a page turn of a paged view (the record list, a note; turnPage starts it): it runs
  // up to the switch frame, then the view (viewSubState) takes input again at once, in its active
  // frame.
  void stepPageTurn(int viewSubState);
  // One frame of a departure (kMenuDepartureFrames); true from the frame in which it is due.
  bool stepDeparture();
  // Start in the active frame of a note or a message closes the menu, the open view fading out
  // with it; true when it did.
  bool closeFromViewerOnStart();

  // Input (PauseMenuInput.cpp).
  // A press of game button b that the menu sees: input enabled, player 0, and time channel A
  // ticked this frame.
  bool isMenuPress(int button) const;
  // Button b repeats this frame (pad 0's repeat word or the keyboard's repeat of its bindings),
  // input enabled and player 0; the time channel is not consulted, as for the directions.
  bool isMenuRepeat(int button) const;
  // Circle, or the right mouse button went down.
  bool isCancelPressed() const;
  // A left-button release on hit rectangle index.
  bool isRectClicked(int index) const;
  bool isCursorInRect(int index) const;
  // Hit rectangle index scaled about the screen centre by zoom (the map room and collection item
  // rectangles follow the zoom of their page).
  stcMenuRect zoomedRect(int index, float zoom) const;
  // A left-button release inside the zoomed rectangle.
  bool isZoomedRectClicked(int index, float zoom) const;
  // Start, Circle, a right click or a click on the back button closes the menu (sound 109).
  bool checkCloseInput();
  // The four directions of this frame (pad 0's repeat word and the keyboard's repeat, for the
  // direction buttons and the left stick's); all false while input is disabled or another player
  // has it.
  stcMenuDirections readCursorKeys() const;
  // The directions handed to the cursor handler of the state.
  void updateCursorKeys();
  bool isCursorOffControls(bool withDecide) const;
  // The free cursor of the map and the board this frame: the stick and keys, and a drag of the held
  // left button once the mouse moves (when mayStartDrag); keeps isDragging_ and the last mouse place.
  struct stcFreeCursorFrame {
    float x = 0.0f;  // the move, the drag included
    float y = 0.0f;
    bool steered = false;    // the stick or the keys moved it
    bool clicked = false;    // the left button was released without a drag, at (pointX, pointY)
    bool dragEnded = false;  // the left button was released after a drag
    float pointX = 0.0f;     // the mouse in page units, from the cursor and the zoom
    float pointY = 0.0f;
  };
  stcFreeCursorFrame readFreeCursorFrame(float cursorX, float cursorY, float zoom, bool mayStartDrag);
  // Moves a free cursor by the frame's move times speed and, while snapping, a tenth of the way to the
  // snap target (snapping ends when that step is nothing), within [low, high] per axis (the lower bound
  // wins when they are inverted); true when the cursor moved.
  bool moveFreeCursor(float& cursorX, float& cursorY, const stcFreeCursorFrame& frame, float snapX, float snapY,
                      float speed, const float (&boundsX)[2], const float (&boundsY)[2]);
  // The active frame of a question: decided (the sound tells the choice) or cancelled (which marks
  // it cancelled) starts its closing; otherwise the choice follows the keys.
  void answerQuestion(bool decided);
  // The yes/no choice of the pause, map and collection dialogs (keys, then hovering).
  void updateDialogChoice(bool left, bool right);
  // The pages of a paged view (the record list, a note): Left, the wheel and the previous-page
  // button go back, Right, the wheel and the next-page button on, stopping (and locking the held
  // input) at the first and the last page; a turn plays its sound and starts the turn sub-state.
  void turnPage(int& page, int count, bool left, bool right, int turnSubState);
  // The yes/no choice of the key configuration's dialogs.
  void updateChoiceCursor(bool left, bool right);
  void initHitRects();
  // Every language-dependent motion for g_languageId, then the hit rectangles.
  void applyLanguage();

  // Page steps. The three tab pages share the timeline.
  void updatePausePage();
  void updateMapPage();
  void updateCollectionPage();
  void updateDisplayPage();
  void updateKeyConfigPage();
  void updateRestart();
  // Per page reset.
  void resetPausePage();
  void resetMapPage();
  void resetCollectionPage();
  void resetDisplayPage();
  void resetKeyConfigPage();
  // Pause page dialogs: the two questions before the save data is deleted (sub-states 2 and 3),
  // the wait for the deletion (4), its message (5) and the question whether to quit (6).
  void updateDeleteDialog();
  void updateDeleteWait();
  void updateDeletedMessage();
  void updateQuitDialog();
  // Load mode background, the deletion item on load queue 1, then blocking mode again behind it.
  void queueSaveDataDeletion();
  // languageValue_ for the language and for whether the cursor is on the language row.
  void setLanguageValueMotion();
  // Display options. A chosen row acts: 0 opens the resolution list (sub-state 1), 1 to 3 toggle
  // full screen, borderless and VSync and apply them at once.
  void actOnDisplayRow(int row);
  // The resolution list: its decisions, its cursor (ten modes a column), the list read from the
  // screen information with the current size marked, and the marker on the current mode.
  void updateModeList();
  void updateModeListCursor(bool up, bool down, bool left, bool right);
  void resetModeList();
  void placeModeMarker();
  bool isCursorOnModeItem(int index) const;
  // Width of a column of the list: the columns spread over the screen.
  int modeColumnWidth() const;
  // The window mode, the size of the current mode (or the stored one) and VSync to the window and
  // the graphics manager, then everything into the settings values written at exit.
  void applyDisplaySettings();
  // Motions of the value sprites for the settings and the row with the cursor.
  void updateDisplayRowSprites();
  // Key configuration. Rows hold one to four cells, each the binding of one game button; the
  // stick rows have no cells on the pad page. The edits stay in the working copies until applied.
  int getKeyRowColumns(int row) const;
  // The game button of a cell; 0 outside the table.
  static int getKeyCellButton(int row, int column);
  // Top of a row in logical pixels; -1 outside the table.
  static int getKeyRowY(int row);
  bool isCursorOnKeyCell(int row, int column) const;
  void placeKeyCursor();
  // The page label of the device page shown, for the language.
  void setKeyPageLabelMotion();
  // Waiting for a new binding: the first pad button or accepted key that went down this frame
  // takes the cell's button, and the button that had it gets the cell's old binding.
  void captureFromPad();
  void captureFromKeyboard();
  // A capture that bound its key ends with the decide sound, one that Circle or a right click
  // cancelled with the cancel sound; otherwise it goes on.
  void endKeyCapture(bool bound);
  // The questions: leave without applying (2), close without applying (3), restore this page's
  // defaults (4).
  void updateKeyDialog();
  bool hasKeyChanges() const;
  void commitKeyBindings();
  void loadDefaultKeyBindings();
  // Map page (MapPage.cpp). The rooms come from the map table, the cursor moves freely over the
  // map in map pixels and hovers the visited stage under it.
  void buildMapRooms();
  void updateMapDecisions();
  void updateMapQuestion();
  void updateMapTimeAttackChoice();
  void updateMapLeaving();
  void updateMapMessage();
  void updateMapRecords();
  void updateMapFreeCursor();
  void updateMapHighlights();
  // The stage id of the first room with a stage whose box holds the map point; 0 when none.
  int findMapRoomAt(int x, int y) const;
  // The mean grid position of the stage's rooms; (0, 0) when it has none.
  void getStageMapPosition(int stageId, float& col, float& row) const;
  void buildRecordLines();
  // The stage the menu takes as the current one (the running stage; 507 shows as 506).
  static int currentMapStage();
  // The hovered stage is visited, has time attacks and all of them are unlocked.
  bool hoveredStageHasTimeAttacks() const;
  // The click rectangle of the hovered room (scaled by the zoom), or -1 without a hovered stage.
  int hoveredRoomRect() const;
  // Collection page (CollectionPage.cpp).
  void buildCollectionItems();
  void updateCollectionDecisions();
  void openSelectedItem();
  void updateReplayQuestion();
  void updateReplay();
  void updateDecorationQuestion();
  void updateNoteViewer();
  void updateCollectionMessage();
  void updateCollectionFreeCursor();
  void updateCollectionHighlights();
  stcMenuCollectionItem* findCollectionItemAt(float x, float y) const;
  // The grid position of the first item with that id; (-1, -1) when none.
  void getCollectionItemPosition(int id, float& col, float& row) const;
  void openNote(int noteId);
  // Cursor handlers of the pages.
  void updatePauseCursor(bool up, bool down, bool left, bool right);
  void updateMapCursor(bool left, bool right);
  void updateCollectionCursor(bool left, bool right);
  void updateDisplayCursor(bool up, bool down, bool left, bool right);
  void updateKeyConfigCursor(bool up, bool down, bool left, bool right);

  // Drawing (MenuDraw.cpp and the pages' draw files). The drawings change no menu state: they
  // request the sprites of the page for this frame, give rows their highlight tints and place
  // the map and board pictures, and draw the texts.
  void drawPausePage();
  void drawDisplayPage();
  void drawModeList();
  void drawKeyConfigPage();
  void drawMapPage();
  void drawCollectionPage();
  void drawClosing();
  // The centred dialog message split at "/", faded by the dialog timeline of n frames.
  void drawDialogText(int font, int n, const std::string& text) const;
  // A centred row of choices, the selected one red.
  void drawChoiceRow(float spacing, const std::vector<std::string>& texts, int font, int selected, int n) const;
  void drawYesNo(int selected) const;
  void drawOkChoice() const;
  // The dialog text of a string of the language table, when it is there.
  void drawDialogString(int id) const;
  void drawPauseGuide() const;
  void drawDisplayGuide() const;
  void drawKeyConfigGuide() const;
  void drawMapGuide() const;
  void drawCollectionGuide() const;
  // A guide line of the texts of strings of the language table joined by single spaces after
  // prefix, right-aligned at (kGuideX, y) in the text colour, with the font of string fontId (none
  // drawn without it) or, for -1, of the first string found.
  void drawGuideLine(const std::vector<int>& ids, float y, const std::string& prefix = {}, int fontId = -1) const;
  void drawRecordList() const;
  void drawTotalRecordTime() const;
  void drawNoteViewer() const;
  // Tints the row's sprite for the cursor row and requests it; the tint given.
  std::uint32_t highlightRow(stcMenuRow& row, int index, int cursorRow) const;
  // White at the page's alpha.
  std::uint32_t textColour() const { return (static_cast<std::uint32_t>(pageAlpha_) << 24) | 0xFFFFFFu; }
  // Drawings used by the pages: the L and R icons of the tab bar, and the Left and Right icons
  // beside the page guide.
  void drawGuideIcons() const;
  void drawGuideIconsAt() const;

  // 1. Sprites.
  clsAnime dimmer_;
  clsAnime frame_;
  clsAnime tabLabelPause_;
  clsAnime tabLabelMap_;
  clsAnime tabLabelCollection_;
  clsAnime tabBar_;
  clsAnime dialog_;
  clsAnime pauseTitle_;
  stcMenuRow pauseRows_[kPauseRowCount];
  clsAnime bgmGauge_;
  clsAnime seGauge_;
  clsAnime bgmKnob_;
  clsAnime seKnob_;
  clsAnime languageValue_;
  clsAnime displayTitle_;
  stcMenuRow displayRows_[kDisplayRowCount];
  clsAnime resolutionValue_;
  clsAnime fullScreenValue_;
  clsAnime borderlessLabel_;
  clsAnime borderlessValue_;
  clsAnime vsyncValue_;
  clsAnime resolutionListFrame_;
  clsAnime resolutionMarker_;
  clsAnime keyTitle_;
  stcMenuRow keyRows_[kKeyRowCount];
  clsAnime keyCursor_;
  clsAnime keyPageMarker_;
  clsAnime keyPageLabel_;
  clsAnime mapFrame_;
  clsAnime mapCursor_;
  stcMenuHighlight mapHighlights_[kHighlightCount];
  clsAnime collectionCursor_;
  stcMenuHighlight collectionHighlights_[kHighlightCount];
  clsAnime pageGuide_;

  // 2. Map page.
  std::vector<std::unique_ptr<stcMenuMapRoom>> mapRooms_;
  int highlightIndex_ = 0;
  int mapMinCol_ = 0;
  int mapMaxCol_ = 0;
  int mapMinRow_ = 0;
  int mapMaxRow_ = 0;
  float mapCursorX_ = 0.0f;
  float mapCursorY_ = 0.0f;
  float hoverCol_ = 0.0f;
  float hoverRow_ = 0.0f;
  int hoverStageId_ = 0;
  float currentCol_ = 0.0f;
  float currentRow_ = 0.0f;
  float mapZoom_ = 1.0f;
  int recordScroll_ = 0;
  int recordPageCount_ = 0;
  std::vector<stcMenuRecordLine> recordLines_;

  // 3. Collection page.
  std::vector<std::unique_ptr<stcMenuCollectionItem>> collectionItems_;
  int collMinCol_ = 0;
  int collMaxCol_ = 0;
  int collMinRow_ = 0;
  int collMaxRow_ = 0;
  float collZoom_ = 1.0f;
  float collCursorX_ = 0.0f;
  float collCursorY_ = 0.0f;
  stcMenuCollectionItem* selectedItem_ = nullptr;
  int notePage_ = 0;
  int notePageCount_ = 0;
  int collHighlightIndex_ = 0;

  // 4. Menu state.
  std::uint8_t isOpen_ = 0;
  std::uint8_t pauseAllowed_ = 1;
  int state_ = MENU_STATE_CLOSED;
  int subState_ = 0;
  int stateFrame_ = 0;
  int subFrame_ = 0;
  // Button guide: 0 a tab page, 1 display options, 2 resolution list, 3 key configuration.
  std::uint8_t guideKind_ = 0;
  std::int8_t tab_ = kMenuTabPause;
  std::int8_t pauseRow_ = 0;
  // Every yes/no dialog: 0 yes, 1 no.
  std::int8_t choice_ = 1;
  std::int8_t listChoice_ = 0;

  // 5. Display page.
  std::int8_t displayRow_ = 0;
  std::uint8_t fullScreen_ = 0;
  std::uint8_t borderless_ = 0;
  std::uint8_t vsync_ = 0;
  std::int8_t modeCursor_ = 0;
  std::int8_t modeCurrent_ = -1;
  std::int8_t modeCount_ = 0;
  std::int32_t modes_[kModeCapacity][2] = {};

  // 6. Key configuration: 0 pad page, 1 keyboard page.
  std::int8_t keyColumn_ = 0;
  std::int8_t keyRow_ = 0;
  int keyDevicePage_ = 0;
  std::uint32_t editPadMasks_[24] = {};
  std::int32_t editKeyCodes_[24] = {};

  // 7. Alpha of the last page tint (text and icons of the drawings).
  std::uint8_t pageAlpha_ = 0;
  // 8. Volume levels shown and edited, 0..5.
  std::int8_t bgmLevel_ = 0;
  std::int8_t seLevel_ = 0;
  // 9. A collection item handed over by the stage task (> 0) or -1; the last newly collected
  // note item, or -1.
  int noticeItemId_ = -1;
  int lastNoteItemId_ = -1;
  // 10.
  int travelStageId_ = 0;
  // 11. The open dialog was left with cancel; Start closed the menu from the note viewer.
  std::uint8_t dialogCancelled_ = 0;
  std::uint8_t closeFromViewer_ = 0;
  // 12. The menu's own sound game object.
  std::uint32_t soundObjectId_ = 0;
  std::uint8_t hasSoundObject_ = 0;
  // 13.
  stcMenuRect hitRects_[kMenuRectCount];
  // 14. Mouse state of the map and collection cursors.
  int dragStartId_ = 0;
  std::uint8_t isDragging_ = 0;
  std::uint8_t isSnapping_ = 0;
  int lastMouseX_ = 0;
  int lastMouseY_ = 0;
  float snapTargetX_ = 0.0f;
  float snapTargetY_ = 0.0f;
  int collSnapX_ = 0;
  int collSnapY_ = 0;

 private:
  // Every sprite, in the order of the attachment (tab labels first).
  std::vector<clsAnime*> sprites();
  // The tint of the page of tab (0 pause, 1 map, 2 collection).
  void setTabPageTint(int tab, std::uint32_t tint);
  // The tab bar's motion for tab_ (unchanged for another value).
  void setTabBarMotion();
  // The common frames of the three tab pages: fade-in, fade-out and the switch at frame 24.
  // True only in the active frame.
  bool stepTabPageFrames();
  // The sprites every tab page shows: the tab labels, the tab bar, the dimmer and the frame.
  void requestTabPageSprites();
  // At the active frame with no dialog: R, L, the tab labels and the arrows start a tab switch.
  bool checkTabSwitch();
  // The page guide of the paged views hidden in its place (a page reset).
  void resetPageGuide();
  void releaseSoundObject();

  // Lets the load-queue callback see whether the menu still exists.
  std::shared_ptr<clsPauseMenu*> alive_;
};

// Decimal text of value.
void uintToString(std::string& out, unsigned value);
// The text of a format from the data with the integer arguments put in: %d, %i and %u (with
// flags, width and precision written as digits) take the next argument, %% is one percent sign,
// and everything else, other conversions included, is copied as it stands. A conversion without
// an argument left is copied too. Data texts never reach printf themselves.
std::string formatIntegerText(const std::string& format, const std::vector<long long>& args);
// The best time of a time attack as shown on the map page; a record without a place in the save
// image shows as no record (99:59:99).
void formatRecordTime(std::string& out, const stcTimeAttack& record);
// The time attacks starting at the stage, in table order.
void listStageTimeAttacks(std::vector<const stcTimeAttack*>& out, int stageId);
bool isTimeAttackUnlocked(const stcTimeAttack& record);
// Travel to stage s is refused now: a running time attack whose course holds s (unless it stays
// on its start stage), or the lock on stages 401 to 405.
bool isTravelBlocked(int stageId);
// Flag base + id; an id whose flag lies outside the save image reads as clear.
int menuFlag(int base, int id);
// Sets flag base + id when it is clear; nothing for an id outside the save image.
void setMenuFlagOnce(int base, int id);
// The resource of bank 6 with the 8-character name, or null when the bank or the name is missing.
Dovk::Mirrow::CGraAnmRes* findAnimeBankResource(Dovk::Mirrow::AnmTag name);

}  // namespace Tavrin
