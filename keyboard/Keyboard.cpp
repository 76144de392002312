// The keyboard's start-up and everything it draws: key rows, mode button, instrument
// caption, range marker, key interiors and the key-name line.
#include "keyboard/Keyboard.h"

#include <cassert>
#include <cstring>

#include "gfx/Surface.h"
#include "keyboard/Instruments.h"
#include "keyboard/ModeButtonPictures.h"

namespace tonlark {

void Keyboard::Init() {
    assert(surface != nullptr && surface->pixels != nullptr);
    assert(surface->width >= KeyboardMinSurfaceWidth && surface->height >= KeyboardMinSurfaceHeight);

    originX = 13;
    originY = 35;
    width = 220;
    height = 160;
    currentRow = -1;
    currentColumn = -1;
    currentKeyType = KeyType::NoKey;
    currentNote = NoNote;
    lastChordRoot = NoNote;
    octavesPerRow = 2;
    velocityMax = 120;
    velocity = 120;
    std::memset(chordLabel, 0, sizeof chordLabel);
    std::memset(keyLabel, 0, sizeof keyLabel);
    velocityMin = 90;
    shownNameCount = 0;  // the owner has just filled the surface with white

    SetProgram(0);
    mode = KeyboardMode::SingleNote;
    DrawModeButton(KeyboardMode::SingleNote);
    // With no chord root this only erases the range marker.
    SetInversion(0);

    rowGap = height * 15 / 100;
    whiteKeyWidth = width / (octavesPerRow * 7);
    rowHeight = (height * 85 / 2) / 100;
    blackKeyWidth = whiteKeyWidth * 50 / 100;
    blackKeyHeight = rowHeight * 55 / 100;

    DrawKeyRows();
    SetProgram(0);
}

void Keyboard::DrawKeyRows() {
    DrawKeyRow(RowTop(0));
    DrawKeyRow(RowTop(1));
}

void Keyboard::DrawKeyRow(int32_t y) {
    surface->color = KeyLineColor;
    const int32_t keys = octavesPerRow * 7;
    for (int32_t i = 0; i <= keys; ++i) {
        const int32_t x = originX + i * whiteKeyWidth;
        surface->DrawLine(x, y, x, y + rowHeight);
    }
    const int32_t right = KeysEndX();
    surface->DrawLine(originX, y, right, y);
    surface->DrawLine(originX, y + rowHeight, right, y + rowHeight);
    // A black key sits on every key line except the E-F and B-C boundaries.
    for (int32_t i = 1; i <= keys; ++i) {
        if (i % 7 == 0 || i % 7 == 3) continue;
        surface->FillBox(originX + i * whiteKeyWidth - blackKeyWidth / 2, y, blackKeyWidth, blackKeyHeight);
    }
}

void Keyboard::DrawModeButton(KeyboardMode m) {
    int32_t index;
    switch (m) {
    case KeyboardMode::SingleNote:
        index = 0;
        break;
    case KeyboardMode::ChordMode:
        index = 1;
        break;
    default:
        return;
    }
    surface->BlitPicture(ModeButtonPictures[index].data(), ModeButtonX, ModeButtonY);
}

void Keyboard::SetProgram(int32_t newProgram) {
    program = newProgram;
    ShowCaption(InstrumentCaption(program));
}

void Keyboard::ShowCaption(const char* name) {
    surface->FillBoxColor(CaptionX, CaptionY, CaptionAreaWidth, CaptionAreaHeight, BackgroundColor);
    const int32_t n = static_cast<int32_t>(std::strlen(name));
    // A cyan tab behind a yellow box just wide enough for the name: the tab shows 2 pixels
    // above the box and, along its upper rows, 2 pixels left and 8 pixels right of it.
    surface->FillBoxColor(CaptionX, CaptionY, 7 * n + 18, 7, CaptionTabColor);
    surface->FillBoxColor(CaptionX + 2, CaptionY + 2, 7 * n + 8, 12, CaptionBoxColor);
    surface->DrawTextSmallColors(name, CaptionX + 7, CaptionY + 4, KeyLineColor, BackgroundColor);
}

void Keyboard::DrawRangeMarker(RangeMarker state, RangeEnd end) {
    switch (state) {
    case RangeMarker::Show:
        surface->color = RangeMarkerColor;
        break;
    case RangeMarker::Erase:
        surface->color = BackgroundColor;
        break;
    default:
        break;
    }
    if (end == RangeEnd::Below) {
        belowMarkerShown = state == RangeMarker::Show;
        // The right arrow's mirror image about the keyboard's middle.
        surface->DrawLine(29, 200, 21, 204);
        surface->DrawLine(21, 204, 29, 208);
        surface->DrawLine(29, 208, 29, 200);
        surface->DrawLine(28, 201, 22, 204);
        surface->DrawLine(22, 204, 28, 207);
        surface->DrawLine(28, 207, 28, 201);
        return;
    }
    // Two nested outlines of a right-pointing arrow head.
    surface->DrawLine(211, 200, 219, 204);
    surface->DrawLine(219, 204, 211, 208);
    surface->DrawLine(211, 208, 211, 200);
    surface->DrawLine(212, 201, 218, 204);
    surface->DrawLine(218, 204, 212, 207);
    surface->DrawLine(212, 207, 212, 201);
}

void Keyboard::PaintKey(KeyType type, int32_t row, int32_t octave, PaintMode paintMode, int32_t position) {
    switch (paintMode) {
    case PaintMode::Mark:
        surface->color = ChordNoteColor;
        break;
    case PaintMode::Unmark:
        surface->color = type == KeyType::BlackKey ? KeyLineColor : BackgroundColor;
        break;
    default:
        break;
    }
    const int32_t column = octave * 7 + position;
    if (type == KeyType::WhiteKey)
        FillWhiteKeyBox(row, column, rowHeight - blackKeyHeight - 2);
    else if (type == KeyType::BlackKey)
        FillBlackKeyBox(row, column);
}

void Keyboard::DrawKeyLabel(KeyType type, int32_t column, PaintMode paintMode) {
    const int32_t columns = octavesPerRow * 7;
    assert(columns <= KeyNameColumns);
    const int32_t c = ((column % columns) + columns) % columns;
    keyLabel[0] = KeyLetter(c % 7);
    keyLabel[1] = '#';
    keyLabel[2] = 0;
    if (type != KeyType::WhiteKey && type != KeyType::BlackKey) return;

    const int32_t slot = static_cast<int32_t>(type) * KeyNameColumns + c;
    switch (paintMode) {
    case PaintMode::Mark:
        // The newest name goes on top of any it overlaps.
        ForgetKeyName(slot);
        shownNames[shownNameCount++] = slot;
        DrawKeyName(slot, KeyLineColor);
        break;
    case PaintMode::Unmark:
        if (!ForgetKeyName(slot)) return;  // nothing of it is on the line
        // Wiping the name's pixels takes with them those of any name it overlaps; writing
        // the remaining names again, in their order, gives each of them back whole.
        DrawKeyName(slot, BackgroundColor);
        for (int32_t i = 0; i < shownNameCount; ++i) DrawKeyName(shownNames[i], KeyLineColor);
        break;
    default:
        break;
    }
}

void Keyboard::DrawKeyName(int32_t slot, uint16_t body) {
    const int32_t c = slot % KeyNameColumns;
    const char letter = KeyLetter(c % 7);
    const int32_t y = originY + height / 2 - 3;
    if (slot < KeyNameColumns) {
        const char text[2] = {letter, 0};
        surface->DrawTextSmallColors(text, originX + c * whiteKeyWidth + whiteKeyWidth / 2 - 3, y, body,
                                     BackgroundColor);
    } else {
        const char text[3] = {letter, '#', 0};
        surface->DrawTextSmallColors(text, originX + (c + 1) * whiteKeyWidth - 7, y, body, BackgroundColor);
    }
}

bool Keyboard::ForgetKeyName(int32_t slot) {
    for (int32_t i = 0; i < shownNameCount; ++i) {
        if (shownNames[i] != slot) continue;
        for (int32_t j = i + 1; j < shownNameCount; ++j) shownNames[j - 1] = shownNames[j];
        --shownNameCount;
        return true;
    }
    return false;
}

void Keyboard::FillWhiteKeyBox(int32_t row, int32_t column, int32_t boxHeight) {
    surface->FillBox(originX + column * whiteKeyWidth + 2, RowTop(row) + blackKeyHeight + 1,
                     whiteKeyWidth - 3, boxHeight);
}

void Keyboard::FillBlackKeyBox(int32_t row, int32_t column) {
    surface->FillBox(originX + (column + 1) * whiteKeyWidth - blackKeyWidth / 2 + 1, RowTop(row) + 1,
                     blackKeyWidth - 2, blackKeyHeight - 2);
}

}  // namespace tonlark
