#pragma once
// A part's list of held keys or of notes whose voices are releasing: 32
// nodes linked oldest (head) to newest (tail), with a free list.
#include <cstdint>

namespace vk {

class NoteList {
public:
    static constexpr int kCapacity = 32;
    static constexpr uint8_t kNone = 0xFF;

    struct Node {
        uint8_t next;
        uint8_t prev;
        uint8_t note;
        uint8_t velocity;
    };

    NoteList() { clear(); }

    void setPart(int part) { part_ = part; }
    int part() const { return part_; }

    void clear();
    // Appends at the tail (dropping the oldest entry when full). True when
    // the note became the only entry.
    bool append(int note, int velocity);
    // Inserts keeping ascending note order from head to tail (after equal
    // notes). 0, or -1 when full.
    int insertSorted(int note, int velocity);
    // Removes the newest entry with that note. 0 on an empty list; otherwise
    // -1 when not found, 1 when the list became empty, else 0.
    int remove(int note);
    // Removes the oldest entry; false when empty.
    bool removeHead();

    bool contains(int note) const { return find(note) != kNone; }
    int count() const { return count_; }
    bool empty() const { return count_ == 0; }
    bool full() const { return count_ >= kCapacity; }
    // Oldest (head) and newest (tail) entries; -1 when empty.
    int headNote() const { return head_ != kNone ? nodes_[head_].note : -1; }
    int headVelocity() const { return head_ != kNone ? nodes_[head_].velocity : 0; }
    int tailNote() const { return tail_ != kNone ? nodes_[tail_].note : -1; }
    int tailVelocity() const { return tail_ != kNone ? nodes_[tail_].velocity : 0; }
    // Velocity of the newest entry with that note (0 when absent).
    int velocityOf(int note) const;
    // Notes from head to tail into out (up to max); returns the count.
    int notes(int* out, int max) const;

private:
    uint8_t find(int note) const; // newest node with that note, or kNone
    void unlink(uint8_t n);
    uint8_t takeFree();

    int32_t part_ = -1;
    uint8_t freeHead_ = 0;
    uint8_t head_ = kNone;
    uint8_t tail_ = kNone;
    uint8_t count_ = 0;
    Node nodes_[kCapacity];
    // How many entries hold each note value: a note the list does not hold
    // (most look-ups) is answered without walking the nodes.
    uint8_t noteCounts_[256];
};

} // namespace vk
