/*
 * Tests EditHistory, a list of stored pictures with a current index, mostly through a small
 * Workspace that pairs it with a shown picture (view) and the base of the previews (committed).
 * Loading resets the history to a single entry. Commit appends the view behind all entries and
 * updates committed. Undo, redo and destroy move the index and write the entry it lands on into
 * the view; apply copies the shown entry into committed. Entries reads every entry back, so each
 * test can compare the whole list with the pictures expected, including pictures of different
 * sizes and of each storage kind.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/TestPictures.h"
#include "tests/workspace/PicturePrint.h"
#include "workspace/History.h"

using namespace velmar;
using namespace velmar::testing;
using Storage = EditHistory::Storage;

namespace {

// A fixed seed gives the same picture on every call, which the comparisons between separately
// built pictures rely on. With gray set, one draw fills all three channels, so every pixel is
// grey; otherwise each channel takes its own draw, keeping the low 8 bits.
Picture Noise(int w, int h, unsigned state, bool gray) {
  std::mt19937 random(state);
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* px = p.row(y) + 3 * x;
      const auto v = static_cast<std::uint8_t>(random());
      px[0] = v;
      px[1] = gray ? v : static_cast<std::uint8_t>(random());
      px[2] = gray ? v : static_cast<std::uint8_t>(random());
    }
  return p;
}

// Each pixel is low or high depending on whether its draw is odd, so the picture has at most these
// two grey levels; with 0 and 255 it is black and white.
Picture TwoLevel(int w, int h, int low, int high, unsigned state) {
  std::mt19937 random(state);
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto v = static_cast<std::uint8_t>(random() % 2 ? high : low);
      std::uint8_t* px = p.row(y) + 3 * x;
      px[0] = px[1] = px[2] = v;
    }
  return p;
}

// L as loaded, then three different committed pictures, one of each storage.
const Picture L = Noise(9, 5, 1, false);
const Picture A = Noise(9, 5, 2, true);
const Picture B = TwoLevel(9, 5, 0, 255, 3);
const Picture C = Noise(9, 5, 4, false);

// A failed read is recorded as a test failure but the loop goes on, leaving a default picture in
// that slot so the list comparison fails too.
std::vector<Picture> Entries(const EditHistory& h) {
  std::vector<Picture> out(static_cast<std::size_t>(h.count()));
  for (int i = 0; i < h.count(); ++i) EXPECT_TRUE(h.read(i, out[static_cast<std::size_t>(i)]));
  return out;
}

// The window's three pictures around one history.
struct Workspace {
  EditHistory history;
  // The shown picture: undo, redo and destroy write into it.
  Picture view;
  // The base of the previews: only load, commit and apply change it here.
  Picture committed;

  void load(const Picture& p) {
    view.assign(p);
    committed.assign(p);
    // The reset takes committed, so entry 0 is the loaded picture and the index starts at 0.
    history.reset(committed);
  }
  void commit(const Picture& preview) {
    view.assign(preview);
    // The view is set first because the history stores what is shown; this call also writes the
    // new entry into committed.
    history.commit(view, committed);
  }
};

}  // namespace

TEST(EditHistory, UndoAndRedoWalkTheEntriesAndStopAtTheEnds) {
  Workspace w;
  w.load(L);
  w.commit(A);
  w.commit(B);
  EXPECT_EQ(Entries(w.history), (std::vector<Picture>{L, A, B}));
  EXPECT_EQ(w.history.index(), 2);
  EXPECT_EQ(w.committed, B);

  // From index 2, two undos show A and then L; a third finds index 0 and fails without touching
  // the view.
  const Picture expectedUndo[] = {A, L};
  for (const Picture& shown : expectedUndo) {
    EXPECT_TRUE(w.history.undo(w.view));
    EXPECT_EQ(w.view, shown);
  }
  EXPECT_FALSE(w.history.undo(w.view));
  EXPECT_EQ(w.view, L);
  EXPECT_EQ(w.history.index(), 0);

  const Picture expectedRedo[] = {A, B};
  for (const Picture& shown : expectedRedo) {
    EXPECT_TRUE(w.history.redo(w.view));
    EXPECT_EQ(w.view, shown);
  }
  EXPECT_FALSE(w.history.redo(w.view));
  EXPECT_EQ(w.history.index(), 2);
  EXPECT_EQ(w.committed, B);  // undo and redo never touch the base of the previews
}

// After an undo to A, apply makes A the base at index 1. The next commit still goes behind B
// instead of cutting it off, so the list becomes L, A, B, C and the index 3.
TEST(EditHistory, ApplyAdoptsTheShownEntryAndCommitAppendsBehindEverything) {
  Workspace w;
  w.load(L);
  w.commit(A);
  w.commit(B);
  ASSERT_TRUE(w.history.undo(w.view));
  EXPECT_EQ(w.committed, B);
  EXPECT_TRUE(w.history.apply(w.view, w.committed));
  EXPECT_EQ(w.view, A);
  EXPECT_EQ(w.committed, A);
  EXPECT_EQ(w.history.index(), 1);

  w.commit(C);
  EXPECT_EQ(Entries(w.history), (std::vector<Picture>{L, A, B, C}));
  EXPECT_EQ(w.history.index(), 3);
  EXPECT_TRUE(w.history.undo(w.view));
  EXPECT_EQ(w.view, B);
  EXPECT_TRUE(w.history.redo(w.view));
  EXPECT_EQ(w.view, C);
}

TEST(EditHistory, CommitRightAfterUndoAppendsTheShownEntryAgain) {
  Workspace w;
  w.load(L);
  w.commit(A);
  w.commit(B);
  ASSERT_TRUE(w.history.undo(w.view));
  // History::commit is called directly so that the view stays as the undo left it; the shown A is
  // stored a second time, since entries are not merged.
  w.history.commit(w.view, w.committed);
  EXPECT_EQ(w.committed, A);
  EXPECT_EQ(Entries(w.history), (std::vector<Picture>{L, A, B, A}));
  EXPECT_EQ(w.history.index(), 3);
}

// With no reset the count is 0: undo, redo, apply and destroy report false, and commit throws.
TEST(EditHistory, NothingLoadedMeansNothingHappens) {
  Workspace w;
  w.view.assign(C);  // whatever the view holds must survive
  w.committed.assign(A);
  EXPECT_FALSE(w.history.undo(w.view));
  EXPECT_FALSE(w.history.redo(w.view));
  EXPECT_FALSE(w.history.apply(w.view, w.committed));
  EXPECT_FALSE(w.history.destroy(w.view));
  EXPECT_EQ(w.view, C);

  // Both an empty picture and a real 9 x 5 one are refused, so the refusal comes from the empty
  // history, not from the view's size.
  for (const Picture& view : {Picture(), C}) {
    try {
      w.history.commit(view, w.committed);
      ADD_FAILURE() << "a commit with nothing loaded went through";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Invalid image size");
    }
  }
  EXPECT_EQ(w.committed, A);
  EXPECT_EQ(w.history.count(), 0);
  EXPECT_EQ(w.history.index(), 0);
}

TEST(EditHistory, EveryEntryKeepsItsOwnSize) {
  // A resize down, one up, a turn (width and height swapped) and a grey
  // picture of yet another size, each committed after the other.
  const Picture smaller = Noise(4, 3, 7, false);
  const Picture larger = Noise(12, 7, 9, false);
  const Picture turned = Noise(5, 9, 10, false);
  const Picture greySmall = TwoLevel(3, 11, 0, 255, 11);
  Workspace w;
  w.load(L);
  for (const Picture& p : {smaller, larger, turned, greySmall}) {
    w.commit(p);
    EXPECT_EQ(w.committed, p);
  }
  EXPECT_EQ(Entries(w.history), (std::vector<Picture>{L, smaller, larger, turned, greySmall}));
  // Index 2 is the second commit, the 12 x 7 picture; index 5 is one past the last of the five
  // entries and gives a width of 0.
  EXPECT_EQ(w.history.width(2), 12);
  EXPECT_EQ(w.history.height(2), 7);
  EXPECT_EQ(w.history.width(5), 0);

  // Undo gives back each earlier size, Redo the later ones.
  for (const Picture& p : {turned, larger, smaller, L}) {
    // From index 4 each undo steps back one entry and shows that entry at its own size.
    ASSERT_TRUE(w.history.undo(w.view));
    EXPECT_EQ(w.view, p);
  }
  for (const Picture& p : {smaller, larger}) {
    ASSERT_TRUE(w.history.redo(w.view));
    EXPECT_EQ(w.view, p);
  }
  // Apply adopts the shown size as the base of the previews.
  ASSERT_TRUE(w.history.apply(w.view, w.committed));
  EXPECT_EQ(w.committed, larger);
  // Destroy shows the entry before, at its own size.
  ASSERT_TRUE(w.history.destroy(w.view));
  // The redos left index 2 (larger); destroy removes it and shows index 1, while committed keeps
  // the larger picture adopted by apply.
  EXPECT_EQ(w.view, smaller);
  EXPECT_EQ(Entries(w.history), (std::vector<Picture>{L, smaller, turned, greySmall}));
  EXPECT_EQ(w.committed, larger);

  // An empty view is still no picture to commit.
  EXPECT_THROW(w.history.commit(Picture(), w.committed), std::runtime_error);
  // The refused commit leaves the four entries and the base as they were.
  EXPECT_EQ(w.history.count(), 4);
  EXPECT_EQ(w.committed, larger);
}

TEST(EditHistory, LoadingStartsOverWithOneEntry) {
  Workspace w;
  w.load(L);
  w.commit(A);
  w.commit(B);
  w.load(C);  // same size as the first picture
  EXPECT_EQ(Entries(w.history), std::vector<Picture>{C});
  EXPECT_EQ(w.history.index(), 0);

  // A load of another size also leaves one entry, sized from the new picture.
  w.load(Noise(3, 2, 5, false));
  EXPECT_EQ(w.history.count(), 1);
  EXPECT_EQ(w.history.width(0), 3);
  EXPECT_EQ(w.history.height(0), 2);
}

TEST(EditHistory, DestroyRemovesTheShownEntryAndShowsTheOneBefore) {
  Workspace w;
  w.load(L);
  w.commit(A);
  w.commit(B);
  // At the last index destroy removes that entry and shows the one before; at index 0 it fails.
  EXPECT_TRUE(w.history.destroy(w.view));
  EXPECT_EQ(Entries(w.history), (std::vector<Picture>{L, A}));
  EXPECT_EQ(w.history.index(), 1);
  EXPECT_EQ(w.view, A);
  EXPECT_TRUE(w.history.destroy(w.view));
  EXPECT_EQ(w.view, L);
  EXPECT_FALSE(w.history.destroy(w.view));  // the picture as loaded stays
  EXPECT_EQ(Entries(w.history), std::vector<Picture>{L});
  EXPECT_EQ(w.committed, B);  // destroy never changes the base of the previews

  // In the middle: the entries after the removed one stay reachable.
  w.load(L);
  w.commit(A);
  w.commit(B);
  ASSERT_TRUE(w.history.undo(w.view));
  // Undo showed A at index 1; removing it shows L, and B, now at index 1, is reached by one redo.
  EXPECT_TRUE(w.history.destroy(w.view));
  EXPECT_EQ(w.view, L);
  EXPECT_EQ(Entries(w.history), (std::vector<Picture>{L, B}));
  EXPECT_TRUE(w.history.redo(w.view));
  EXPECT_EQ(w.view, B);
}

TEST(EditHistory, EveryStorageReadsBackExactly) {
  // Grey but for one channel of the very last pixel: blue, green or red
  // (the bytes are in the order B, G, R).
  auto grayButOne = [](int channel) {
    Picture picture = Noise(7, 3, 11, true);
    // The low bit of one channel of pixel (6, 2), the last of the 7 x 3 picture, is flipped, so a
    // single differing byte must still force colour storage.
    picture.row(2)[3 * 6 + channel] ^= 1;
    return picture;
  };
  Picture threeLevels = TwoLevel(9, 4, 10, 200, 12);
  // The last pixel of the 9 x 4 picture gets a third level, 99, so the picture no longer fits
  // two-level storage.
  threeLevels.row(3)[3 * 8] = threeLevels.row(3)[3 * 8 + 1] = threeLevels.row(3)[3 * 8 + 2] = 99;
  struct Case {
    const char* name;
    Picture picture;
    Storage storage;
  };
  const Case cases[] = {
      {"colour", Noise(13, 6, 10, false), Storage::color},
      {"grey except the blue of one pixel", grayButOne(0), Storage::color},
      {"grey except the green of one pixel", grayButOne(1), Storage::color},
      {"grey except the red of one pixel", grayButOne(2), Storage::color},
      {"grey", Noise(13, 6, 13, true), Storage::gray},
      {"three grey levels", threeLevels, Storage::gray},
      {"black and white", TwoLevel(13, 6, 0, 255, 14), Storage::twoLevel},
      {"two other greys, odd width", TwoLevel(7, 5, 17, 200, 15), Storage::twoLevel},
      {"one grey", Uniform(5, 3, Gray(128)), Storage::twoLevel},
      {"one pixel", Uniform(1, 1, {3, 3, 3}), Storage::twoLevel},
      {"one colour pixel", Uniform(1, 1, {3, 4, 5}), Storage::color},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditHistory history;
    history.reset(c.picture);
    EXPECT_EQ(history.storageOf(0), c.storage);
    // The target starts as 2 x 2 noise, so the read must resize it and overwrite every byte.
    Picture back = Noise(2, 2, 99, false);
    ASSERT_TRUE(history.read(0, back));
    EXPECT_EQ(back, c.picture);
  }
}

// plain is 3 bytes for each of the 256 x 128 pixels: 98304. Grey storage must stay under 32768 +
// 256, about one byte a pixel; two levels under 4096 + 256, about one bit a pixel.
TEST(EditHistory, GreyPicturesTakeLessMemory) {
  const std::size_t plain = 3u * 256 * 128;
  EditHistory history;
  history.reset(Noise(256, 128, 20, false));
  EXPECT_GE(history.memoryBytes(), plain);
  history.reset(Noise(256, 128, 21, true));
  EXPECT_LT(history.memoryBytes(), plain / 3 + 256);
  history.reset(TwoLevel(256, 128, 0, 255, 22));
  EXPECT_LT(history.memoryBytes(), plain / 24 + 256);
}

TEST(EditHistory, ReadOutsideTheListLeavesThePicture) {
  EditHistory history;
  history.reset(L);
  Picture view = C;
  // With one entry, index 1 and -1 both lie outside the list.
  EXPECT_FALSE(history.read(1, view));
  EXPECT_FALSE(history.read(-1, view));
  EXPECT_EQ(view, C);
}
