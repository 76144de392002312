// Keyboard: the model of the on-screen two-row keyboard of four octaves (notes 36 to 83).
// It knows its geometry, draws the key rows, the key-name line between the rows, the
// instrument caption, the mode button and the range marker into the background surface,
// and decides what a stylus touch means: which key, which note, how loud, and in chord
// mode which chord notes to mark.
//
// The keyboard never paints the screen and never starts a sound: the application's input
// handlers call Touch or Drag, read the chosen notes and the loudness, and ask for a
// repaint. Nothing is redrawn from the model; what has been drawn stays in the surface
// until something is drawn over it. All operations run on the user-interface thread.
//
// The keyboard does not clip: the surface must be at least 224 x 209 pixels.
#pragma once

#include <cstdint>

#include "keyboard/KeyTables.h"

namespace tonlark {

struct Surface;

// The keyboard's colours (RGB565).
constexpr uint16_t KeyLineColor = 0x0000;      // key lines, black keys, text body
constexpr uint16_t BackgroundColor = 0xFFFF;   // background, white keys, text edge, erasing
constexpr uint16_t ChordNoteColor = 0x333F;    // blue: keys of the marked chord
constexpr uint16_t HeldKeyColor = 0xAD55;      // grey: the key held down in single-note mode
constexpr uint16_t RangeMarkerColor = 0xF986;  // red: a note lies beyond the keyboard
constexpr uint16_t CaptionBoxColor = 0xFF0F;   // yellow: the instrument caption's box
constexpr uint16_t CaptionTabColor = 0x0FFF;   // cyan: the caption's tab
constexpr uint16_t KeyRangeColor = 0x2DC5;     // green: the keys the computer keyboard reaches

// Fixed places above the keyboard, in surface pixels.
constexpr int32_t ModeButtonX = 180;
constexpr int32_t ModeButtonY = 0;
constexpr int32_t CaptionX = 10;  // caption area: 140 x 16 pixels from (10, 7)
constexpr int32_t CaptionY = 7;
constexpr int32_t CaptionAreaWidth = 140;
constexpr int32_t CaptionAreaHeight = 16;

// The smallest surface the keyboard may draw into.
constexpr int32_t KeyboardMinSurfaceWidth = 224;
constexpr int32_t KeyboardMinSurfaceHeight = 209;

enum class KeyboardMode : int32_t { SingleNote = 0, ChordMode = 1 };

// How PaintKey and DrawKeyLabel treat a key: mark it, restore it, or (LabelOnly) set the
// key label without drawing.
enum class PaintMode : int32_t { Mark = 0, Unmark = 1, LabelOnly = 3 };

// Whether a Touch is the stylus coming down or going up.
enum class TouchPhase : int32_t { Press = 0, Release = 1 };

// The range marker's two states: shown in red, or erased to white.
enum class RangeMarker : int32_t { Show = 0, Erase = 1 };
// Its two places: the right end for notes above the keys, the left end for notes below.
enum class RangeEnd : int32_t { Above = 0, Below = 1 };

class Keyboard {
public:
    // Sets the start values and draws everything: caption, mode button, key rows. The owner
    // has given the surface (SetSurface) and filled it all with white before.
    void Init();

    // Both key rows: their lines and black keys. White keys are the background.
    void DrawKeyRows();
    // One row whose top line lies at y.
    void DrawKeyRow(int32_t y);
    // The mode button's picture for the mode; any other value draws nothing.
    void DrawModeButton(KeyboardMode m);
    // Stores the General MIDI program for new notes and shows its caption ("unknown" for a
    // program without one).
    void SetProgram(int32_t newProgram);
    int32_t GetProgram() const { return program; }
    // The red arrow below the right end of row 1, pointing right (Above), or below its left
    // end, pointing left (Below), shown or erased; any other state draws it in the
    // surface's current colour.
    void DrawRangeMarker(RangeMarker state, RangeEnd end = RangeEnd::Above);
    // Fills a key's inside: blue for Mark, its normal colour for Unmark, the surface's
    // current colour for any other mode. octave is within the row, position within the
    // octave.
    void PaintKey(KeyType type, int32_t row, int32_t octave, PaintMode paintMode, int32_t position);
    // Writes (Mark) or erases (Unmark) a key's name on the key-name line; sets keyLabel in
    // every mode. Both rows share the line, so the column is taken modulo 14. Names stand
    // close enough to overlap; erasing one leaves every other name shown whole, and erasing
    // a name that is not shown changes nothing.
    void DrawKeyLabel(KeyType type, int32_t column, PaintMode paintMode);

    // A stylus press or release at (x, y) in surface pixels: hit-tests the keys and the mode
    // button, sets the loudness of a press, and plays or marks the key in the current mode.
    // A release in chord mode is ignored.
    void Touch(int32_t x, int32_t y, TouchPhase phase);
    // The stylus moved while down (single-note mode): releases the held key when the
    // stylus leaves it and presses the key it enters. currentNote is NoNote unless a new
    // key was pressed.
    void Drag(int32_t x, int32_t y);
    // The note to sound for chord note i (0 to 4) of the chord on currentNote, with the
    // inversion applied; NoNote when there is no such note. Notes above the keyboard are
    // returned too.
    int32_t ChordNote(int32_t i) const;
    // These unmark the chord on the keys before they change the chord type or inversion.
    void SetChordType(int32_t type);
    void SetInversion(int32_t index);
    void SetMode(KeyboardMode m);
    // Unmarks the chord on lastChordRoot, its keys and every name it wrote (the root's too),
    // and erases both range markers; keeps lastChordRoot.
    void ClearChord();
    // Forgets the held key and the current note.
    void ForgetKey();
    // Forgets the current note and the marked chord's root.
    void ForgetChordRoot();

    // Keys held by other means than the stylus (the computer keyboard, a MIDI keyboard).
    // KeyCentre gives the middle of the note's touch zone, where a tap is loudest (false for
    // a note without a key). ShowKeyHeld draws the note's key held (Mark: grey, its name on
    // the key-name line) or restores it (Unmark); neither touches the stylus's held key.
    bool KeyCentre(int32_t note, int32_t& x, int32_t& y) const;
    void ShowKeyHeld(int32_t note, PaintMode paintMode);
    // The key range bar: a green line two pixels high just below each row, under the keys
    // of notes low to high that the row holds (notes beyond the keyboard are left out).
    // DrawKeyRange first erases the whole bar of both rows, EraseKeyRange only erases it.
    void DrawKeyRange(int32_t low, int32_t high);
    void EraseKeyRange();
    // The bar's rectangle below a row: top y and height.
    int32_t KeyRangeTop(int32_t row) const { return RowTop(row) + rowHeight + 2; }
    static constexpr int32_t KeyRangeHeight = 2;
    // The caption box with any text (a passing message such as the computer keyboard's
    // velocity); SetProgram puts the instrument's name back.
    void ShowCaption(const char* text);

    // The background surface to draw into; not owned. The owner sets it before Init.
    void SetSurface(Surface* target) { surface = target; }

    // The state as the owner, the tools and the tests read it.
    int32_t GetCurrentNote() const { return currentNote; }
    KeyboardMode GetMode() const { return mode; }
    int32_t GetChordType() const { return chordType; }
    int32_t GetInversion() const { return inversion; }
    int32_t GetVelocity() const { return velocity; }
    int32_t GetVelocityMin() const { return velocityMin; }
    int32_t GetVelocityMax() const { return velocityMax; }
    const char* GetChordLabel() const { return chordLabel; }
    int32_t GetLastChordRoot() const { return lastChordRoot; }
    int32_t GetCurrentRow() const { return currentRow; }
    int32_t GetCurrentColumn() const { return currentColumn; }
    KeyType GetCurrentKeyType() const { return currentKeyType; }
    const char* GetKeyLabel() const { return keyLabel; }
    int32_t GetShownNameCount() const { return shownNameCount; }

    // The geometry Init derives from the layout.
    int32_t GetWhiteKeyWidth() const { return whiteKeyWidth; }
    int32_t GetBlackKeyWidth() const { return blackKeyWidth; }
    int32_t GetBlackKeyHeight() const { return blackKeyHeight; }
    int32_t GetRowHeight() const { return rowHeight; }
    int32_t GetRowGap() const { return rowGap; }
    // Top y of a key row, and the x just right of the last key.
    int32_t RowTop(int32_t row) const { return originY + row * (rowHeight + rowGap); }
    int32_t KeysEndX() const { return originX + octavesPerRow * 7 * whiteKeyWidth; }

private:
    // The model's state. Init sets the start values and derives the key sizes and the row
    // gap from the layout; nothing else writes the geometry.
    int32_t lastChordRoot = NoNote;               // root of the chord marked on the keys
    bool belowMarkerShown = false;                // the left end's range marker is drawn
    KeyType lastRootKeyType = KeyType::WhiteKey;  // that root's key type
    int32_t lastRootColumn = 0;                   // and its column
    int32_t inversion = 0;                        // 0 root position, 1 first, 2 second
    Surface* surface = nullptr;                   // the background surface; not owned
    int32_t originX = 13;                         // left edge of the keyboard
    int32_t originY = 35;                         // top edge of the keyboard
    int32_t width = 220;                          // layout width
    int32_t height = 160;                         // layout height: both rows and the gap
    int32_t blackKeyWidth = 7;                    // derived
    int32_t blackKeyHeight = 37;                  // derived
    int32_t whiteKeyWidth = 15;                   // derived; also the key line spacing
    int32_t rowHeight = 68;                       // derived
    int32_t octavesPerRow = 2;
    int32_t rowGap = 24;                      // derived: gap between the rows
    int32_t currentRow = -1;                  // row of the held key, -1 none
    int32_t currentColumn = -1;               // column of the key last touched
    KeyType currentKeyType = KeyType::NoKey;  // type of the key last touched
    KeyboardMode mode = KeyboardMode::SingleNote;
    int32_t currentNote = NoNote;  // note, or chord root, of the last touch
    char keyLabel[3] = {};         // letter of the key last labelled, '#', NUL
    int32_t program = 0;           // General MIDI program for new notes
    int32_t chordType = 0;         // ChordTable row
    char chordLabel[3] = {};       // name of the last chord root
    int32_t velocity = 120;        // loudness of the last press
    int32_t velocityMin = 90;      // loudness at a touch zone's edge
    int32_t velocityMax = 120;     // loudness at a touch zone's middle

    // The names on the key-name line, oldest first, each as its slot: key type x 14 +
    // column. The line always holds exactly these names drawn in this order over white,
    // so that an erased name leaves nothing behind and takes nothing from the others.
    static constexpr int32_t KeyNameColumns = 14;
    static constexpr int32_t KeyNameSlots = 2 * KeyNameColumns;
    int32_t shownNames[KeyNameSlots] = {};
    int32_t shownNameCount = 0;

    void TouchSingle(int32_t x, int32_t row, KeyType type, TouchPhase phase);
    void TouchChord(int32_t x, int32_t row, KeyType type);
    void MarkChordNote(int32_t root, int32_t i, PaintMode paintMode);
    void MarkChord(int32_t root, PaintMode paintMode);  // MarkChordNote for i = 0 to 4
    // Names the new root, marks its chord and remembers it as the marked chord's root.
    void MarkNewChord(KeyType rootType, int32_t rootColumn, int32_t root);

    // The column and note under x in a row's white-key zone or black-key band; a band
    // without a black key at x gives NoNote.
    int32_t WhiteColumnAt(int32_t x) const { return (x - originX) / whiteKeyWidth; }
    int32_t BlackCandidateAt(int32_t x) const { return (x - originX - whiteKeyWidth / 2) / whiteKeyWidth; }
    int32_t WhiteNote(int32_t row, int32_t column) const;
    int32_t BlackNote(int32_t row, int32_t candidate) const;

    // The inside of a white key below the black keys, and of a black key within its rim.
    void FillWhiteKeyBox(int32_t row, int32_t column, int32_t boxHeight);
    void FillBlackKeyBox(int32_t row, int32_t column);
    // Releases the held key by a release Touch at its reference point.
    void ReleaseHeldKey();
    // Draws the name of a slot with that body colour and a white edge.
    void DrawKeyName(int32_t slot, uint16_t body);
    // Takes a slot off the list of shown names; false when it was not shown.
    bool ForgetKeyName(int32_t slot);
};

}  // namespace tonlark
