// Draws the mixer's strips: the track number, the value and the slider of each shown track.
#include <QPainter>
#include <algorithm>

#include "app/mixer_window/mixer_window.h"
#include "song/studio.h"

namespace kv {

void MixerWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0xd8, 0xd8, 0xd0));
  const int count = static_cast<int>(strips_.size());
  const int last = std::min(count, firstRow_ + kMixerRowsShown);
  for (int i = firstRow_; i < last; ++i) {
    const int track = strips_[static_cast<size_t>(i)];
    const int top = (i - firstRow_) * kMixerRowHeight;
    const QRect frame(kMixerFrameLeft, top + 4, kMixerFrameRight - kMixerFrameLeft, 20);
    p.setPen(QColor(0x80, 0x80, 0x78));
    p.setBrush(track == dragTrack_ ? QColor(0xf4, 0xf0, 0xd8) : QColor(0xec, 0xec, 0xe4));
    p.drawRect(frame);
    p.setPen(Qt::black);
    p.drawText(QRect(kMixerFrameLeft + 4, top + 4, 34, 20), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("%1.").arg(track + 1));
    const int value = MixerValue(studio_.song, kind_, track);
    p.drawText(QRect(kMixerFrameLeft + 42, top + 4, 34, 20), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(value));
    // The groove, a centre mark for the pan, and the knob.
    const int mid = top + 14;
    p.setPen(QColor(0x60, 0x60, 0x58));
    p.drawLine(kMixerSliderLeft, mid, kMixerSliderRight, mid);
    if (kind_ == kMixerPan) p.drawLine(153, mid - 4, 153, mid + 4);
    const int knob = MixerSliderX(kind_, value);
    p.setBrush(QColor(0x30, 0x58, 0xa0));
    p.drawRect(QRect(knob - 3, top + 8, 6, 13));
  }
}

}  // namespace kv
