#pragma once

// The busy cursor over the whole program while it lives: a long build or run holds the window.
class BusyCursor final {
  public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
