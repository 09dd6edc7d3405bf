// Tally for checks of many values: counts them and keeps the first few disagreements for the
// failure message.
#pragma once

#include <gtest/gtest.h>

#include <string>

class mismatch_report {
  public:
    // Counts one check; describe() gives the line for a disagreement and is called only while
    // few have been kept.
    template <class Describe>
    void count(bool agree, Describe describe) {
        ++checked_;
        if (agree) return;
        if (mismatches_++ < shown) report_ += describe() + "\n";
    }
    void expect_none() const {
        EXPECT_GT(checked_, 0);
        EXPECT_EQ(mismatches_, 0) << "of " << checked_ << " values:\n" << report_;
    }

  private:
    static constexpr long shown = 10;
    long checked_ = 0;
    long mismatches_ = 0;
    std::string report_;
};
