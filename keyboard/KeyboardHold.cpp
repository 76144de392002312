// Keys held down by other means than the stylus: where a note's key is, and its held look.
// The stylus's own held key (currentRow and its companions) is left alone, so that a key
// held on the computer keyboard and one under the stylus never disturb each other.
#include "keyboard/Keyboard.h"

#include <algorithm>

#include "gfx/Surface.h"

namespace tonlark {

namespace {

// Row, column and type of the key of note n; false when the keyboard has no such key.
struct KeyPlace {
    int32_t row = 0;
    int32_t column = 0;  // the white key's column, or a black key's white key on its left
    KeyType type = KeyType::NoKey;
};

bool PlaceOf(int32_t note, KeyPlace& place) {
    if (note < LowestNote || note > HighestNote) return false;
    const int32_t rel = note - LowestNote;
    const int32_t octave = rel / 12;
    const KeyPosition key = KeyForSemitone(rel % 12);
    place.row = octave >= 2 ? 1 : 0;
    place.column = (octave - 2 * place.row) * 7 + key.position;
    place.type = key.type;
    return true;
}

}  // namespace

bool Keyboard::KeyCentre(int32_t note, int32_t& x, int32_t& y) const {
    KeyPlace place;
    if (!PlaceOf(note, place)) return false;
    const int32_t top = RowTop(place.row);
    if (place.type == KeyType::WhiteKey) {
        x = originX + place.column * whiteKeyWidth + whiteKeyWidth / 2;
        y = top + blackKeyHeight + (rowHeight - blackKeyHeight) / 2;
    } else {
        x = originX + (place.column + 1) * whiteKeyWidth;
        y = top + blackKeyHeight / 2;
    }
    return true;
}

void Keyboard::ShowKeyHeld(int32_t note, PaintMode paintMode) {
    KeyPlace place;
    if (!PlaceOf(note, place)) return;
    const bool white = place.type == KeyType::WhiteKey;
    if (paintMode == PaintMode::Mark)
        surface->color = HeldKeyColor;
    else
        surface->color = white ? BackgroundColor : KeyLineColor;
    // The same boxes as a stylus press fills.
    if (white)
        FillWhiteKeyBox(place.row, place.column, height - blackKeyHeight - rowGap - rowHeight - 2);
    else
        FillBlackKeyBox(place.row, place.column);
    DrawKeyLabel(place.type, place.column, paintMode);
}

void Keyboard::EraseKeyRange() {
    for (int32_t row = 0; row < 2; ++row)
        surface->FillBoxColor(originX, KeyRangeTop(row), KeysEndX() - originX + 1, KeyRangeHeight,
                              BackgroundColor);
}

void Keyboard::DrawKeyRange(int32_t low, int32_t high) {
    EraseKeyRange();
    for (int32_t row = 0; row < 2; ++row) {
        const int32_t first = std::max(low, LowestNote + 24 * row);
        const int32_t last = std::min(high, LowestNote + 24 * row + 23);
        if (first > last) continue;
        KeyPlace from, to;
        PlaceOf(first, from);
        PlaceOf(last, to);
        // From the left edge of the lowest key to the right edge of the highest, a pixel in
        // from the key lines so that neighbouring rows of keys stay apart.
        const int32_t left = from.type == KeyType::WhiteKey
                                 ? originX + from.column * whiteKeyWidth + 1
                                 : originX + (from.column + 1) * whiteKeyWidth - blackKeyWidth / 2;
        const int32_t right = to.type == KeyType::WhiteKey ? originX + (to.column + 1) * whiteKeyWidth - 1
                                                           : originX + (to.column + 1) * whiteKeyWidth -
                                                                 blackKeyWidth / 2 + blackKeyWidth;
        surface->FillBoxColor(left, KeyRangeTop(row), right - left, KeyRangeHeight, KeyRangeColor);
    }
}

}  // namespace tonlark
