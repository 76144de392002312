// The keyboard under the stylus: hit test, loudness, note choice, the held key of
// single-note mode, sliding, and the marking of chords on the keys.
#include "keyboard/Keyboard.h"

#include <cstdlib>

#include "gfx/Surface.h"
#include "keyboard/ChordTable.h"
#include "keyboard/ModeButtonPictures.h"

namespace tonlark {

int32_t Keyboard::WhiteNote(int32_t row, int32_t column) const {
    return LowestNote + 24 * row + 12 * (column / 7) + WhiteKeySemitones[column % 7];
}

int32_t Keyboard::BlackNote(int32_t row, int32_t candidate) const {
    // The E-F and B-C boundaries carry no black key.
    if ((candidate + 1) % 7 == 0 || (candidate + 1) % 7 == 3) return NoNote;
    return LowestNote + 24 * row + 12 * (candidate / 7) + BlackKeySemitones[candidate % 7];
}

void Keyboard::Touch(int32_t x, int32_t y, TouchPhase phase) {
    const int32_t xEnd = KeysEndX();
    int32_t row = -1;
    KeyType type = KeyType::NoKey;

    // The zones in their order. The row-0 white zone takes in the row's bottom line; the
    // row-1 white zone stops above its own.
    if (y >= originY + blackKeyHeight && y < originY + height && x >= originX && x < xEnd) {
        if (y <= originY + height - rowGap - rowHeight) {
            row = 0;
            type = KeyType::WhiteKey;
        } else if (y >= originY + rowHeight + rowGap + blackKeyHeight) {
            row = 1;
            type = KeyType::WhiteKey;
        }
    }
    if (type == KeyType::NoKey && y >= originY && y < originY + rowHeight + rowGap + blackKeyHeight &&
        x >= originX + whiteKeyWidth / 2 && x < xEnd) {
        if (y < originY + blackKeyHeight) {
            row = 0;
            type = KeyType::BlackKey;
        } else if (y >= originY + rowHeight + rowGap) {
            row = 1;
            type = KeyType::BlackKey;
        }
    }

    if (type == KeyType::NoKey) {
        currentNote = NoNote;
        if (phase == TouchPhase::Press && x >= ModeButtonX && x < ModeButtonX + ModeButtonWidth &&
            y >= ModeButtonY && y < ModeButtonY + ModeButtonHeight)
            SetMode(mode == KeyboardMode::SingleNote ? KeyboardMode::ChordMode : KeyboardMode::SingleNote);
        return;
    }

    if (phase == TouchPhase::Press) {
        // Loudest on the zone's centre line, velocityMin at its edges; not clamped, so row 0's
        // bottom line comes out a little below velocityMin.
        const int32_t half = type == KeyType::WhiteKey ? (rowHeight - blackKeyHeight) / 2
                                                       : blackKeyHeight / 2;
        const int32_t centre = type == KeyType::WhiteKey ? RowTop(row) + blackKeyHeight + half
                                                         : RowTop(row) + half;
        const int32_t d = std::abs(y - centre);
        velocity = velocityMax - ((velocityMax - velocityMin) * d) / half;
    }

    if (mode == KeyboardMode::SingleNote)
        TouchSingle(x, row, type, phase);
    else if (phase == TouchPhase::Press)
        TouchChord(x, row, type);  // chord mode has no releases
}

void Keyboard::TouchSingle(int32_t x, int32_t row, KeyType type, TouchPhase phase) {
    const bool white = type == KeyType::WhiteKey;
    const int32_t g = white ? WhiteColumnAt(x) : BlackCandidateAt(x);
    const int32_t note = white ? WhiteNote(row, g) : BlackNote(row, g);  // NoNote: no black key
    const auto fillKey = [&] {
        if (white)
            FillWhiteKeyBox(row, g, height - blackKeyHeight - rowGap - rowHeight - 2);
        else
            FillBlackKeyBox(row, g);
    };

    if (phase == TouchPhase::Press) {
        surface->color = HeldKeyColor;
        currentRow = row;
        currentKeyType = type;
        if (note == NoNote) {
            currentNote = NoNote;
            currentRow = -1;
            return;
        }
        fillKey();
        currentColumn = g;
        currentNote = note;
        DrawKeyLabel(type, g, PaintMode::Mark);
        return;
    }

    // A release restores the key found at the release position and erases the held key's
    // name.
    surface->color = white ? BackgroundColor : KeyLineColor;
    DrawKeyLabel(currentKeyType, currentColumn, PaintMode::Unmark);
    currentNote = NoNote;
    currentRow = -1;
    if (note == NoNote) return;
    fillKey();
    currentColumn = g;
}

void Keyboard::TouchChord(int32_t x, int32_t row, KeyType type) {
    // White and black roots unmark the old chord and its root's name in different orders;
    // a black root erases the previous root's name even when no chord is marked.
    if (type == KeyType::WhiteKey) {
        const int32_t g = WhiteColumnAt(x);
        const int32_t root = WhiteNote(row, g);
        currentNote = root;
        if (lastChordRoot != NoNote) {
            MarkChord(lastChordRoot, PaintMode::Unmark);
            DrawKeyLabel(lastRootKeyType, lastRootColumn, PaintMode::Unmark);
        }
        MarkNewChord(KeyType::WhiteKey, g, root);
        return;
    }

    const int32_t g = BlackCandidateAt(x);
    const int32_t root = BlackNote(row, g);
    if (root == NoNote) {
        currentNote = NoNote;  // the marked chord stays
        return;
    }
    DrawKeyLabel(lastRootKeyType, lastRootColumn, PaintMode::Unmark);
    currentNote = root;
    if (lastChordRoot != NoNote) MarkChord(lastChordRoot, PaintMode::Unmark);
    MarkNewChord(KeyType::BlackKey, g, root);
}

void Keyboard::MarkNewChord(KeyType rootType, int32_t rootColumn, int32_t root) {
    DrawKeyLabel(rootType, rootColumn, PaintMode::Mark);
    chordLabel[0] = KeyLetter(rootColumn % 7);
    chordLabel[1] = rootType == KeyType::BlackKey ? '#' : 0;
    chordLabel[2] = 0;
    MarkChord(root, PaintMode::Mark);
    lastRootKeyType = rootType;
    lastRootColumn = rootColumn;
    lastChordRoot = root;
}

void Keyboard::MarkChord(int32_t root, PaintMode paintMode) {
    for (int32_t i = 0; i < ChordNoteCount; ++i) MarkChordNote(root, i, paintMode);
}

void Keyboard::MarkChordNote(int32_t root, int32_t i, PaintMode paintMode) {
    const int32_t n = VoicedChordNote(root, chordType, inversion, i);
    if (n == NoNote) return;
    // A note above the keyboard is not marked; the arrow says that part of the chord is
    // missing. The chord's first note, once it is on the keys, takes the arrow away.
    if (n > HighestNote) {
        DrawRangeMarker(RangeMarker::Show);
        return;
    }
    if (i == 0) {
        DrawRangeMarker(RangeMarker::Erase);
        if (belowMarkerShown) DrawRangeMarker(RangeMarker::Erase, RangeEnd::Below);
    }

    const int32_t rel = n - LowestNote;
    const int32_t o = rel / 12;
    const KeyPosition key = KeyForSemitone(rel % 12);
    const int32_t row = o >= 2 ? 1 : 0;
    const int32_t k = o - 2 * row;
    PaintKey(key.type, row, k, paintMode, key.position);
    DrawKeyLabel(key.type, k * 7 + key.position, paintMode);
}

int32_t Keyboard::ChordNote(int32_t i) const { return VoicedChordNote(currentNote, chordType, inversion, i); }

void Keyboard::ReleaseHeldKey() {
    if (currentRow == -1) return;
    if (currentKeyType == KeyType::BlackKey)
        Touch(originX + (currentColumn + 1) * whiteKeyWidth, RowTop(currentRow) + 1, TouchPhase::Release);
    else
        Touch(originX + currentColumn * whiteKeyWidth + 1, RowTop(currentRow) + blackKeyHeight + 1,
              TouchPhase::Release);
}

void Keyboard::Drag(int32_t x, int32_t y) {
    // Leaving the layout box (its edges count as inside) lets go of the held key.
    if (x < originX || x > originX + width || y < originY || y > originY + height) {
        ReleaseHeldKey();
        return;
    }
    if (currentRow == -1) {
        Touch(x, y, TouchPhase::Press);
        return;
    }
    const int32_t top = RowTop(currentRow);
    bool onHeldKey;
    if (currentKeyType == KeyType::BlackKey) {
        const int32_t line = originX + (currentColumn + 1) * whiteKeyWidth;
        onHeldKey = x >= line - whiteKeyWidth / 2 && x < line + whiteKeyWidth / 2 && y >= top &&
                    y < top + blackKeyHeight;
    } else {
        const int32_t left = originX + currentColumn * whiteKeyWidth;
        onHeldKey = x >= left && x < left + whiteKeyWidth && y >= top + blackKeyHeight &&
                    y < top + height - rowGap - rowHeight;
    }
    if (onHeldKey) {
        currentNote = NoNote;  // no new note while the stylus stays on the key
        return;
    }
    ReleaseHeldKey();
    Touch(x, y, TouchPhase::Press);
}

void Keyboard::SetChordType(int32_t type) {
    ClearChord();
    chordType = type;
}

void Keyboard::SetInversion(int32_t index) {
    ClearChord();
    inversion = index;
}

void Keyboard::SetMode(KeyboardMode m) {
    if (m == KeyboardMode::SingleNote) {
        ClearChord();
        ForgetKey();
    } else if (m == KeyboardMode::ChordMode) {
        ForgetChordRoot();
    }
    mode = m;
    DrawModeButton(m);
}

void Keyboard::ClearChord() {
    MarkChord(lastChordRoot, PaintMode::Unmark);
    // The root's name was written with the chord; with the root moved up an octave no chord
    // note stands on its place, so it is erased here.
    if (lastChordRoot != NoNote) DrawKeyLabel(lastRootKeyType, lastRootColumn, PaintMode::Unmark);
    DrawRangeMarker(RangeMarker::Erase);
    if (belowMarkerShown) DrawRangeMarker(RangeMarker::Erase, RangeEnd::Below);
}

void Keyboard::ForgetKey() {
    currentRow = -1;
    currentColumn = -1;
    currentKeyType = KeyType::NoKey;
    currentNote = NoNote;
}

void Keyboard::ForgetChordRoot() {
    currentNote = NoNote;
    lastChordRoot = NoNote;
}

}  // namespace tonlark
