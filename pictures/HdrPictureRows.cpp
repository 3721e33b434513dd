#include "HdrPictureRows.h"

#include <algorithm>

THdrPictureRows::THdrPictureRows(TDecodedPicture& target, int width, int height, const TDrawSizes& drawSizes,
                                 TOrientation orientation, int channels, const THdrSignal& signal)
    : fBuilder(target, width, height, drawSizes, orientation),
      fSignal(signal),
      fChannels(channels),
      fBrightest(65536, 0) {
  // Only once the size has passed the builder's checks.
  fGatheredAt.assign(static_cast<std::size_t>(height), -1);
  int kept = 0;
  for (int y = fBuilder.NextWantedRow(0); y < height; y = fBuilder.NextWantedRow(y + 1)) {
    fGatheredAt[static_cast<std::size_t>(y)] = kept++;
  }
  const std::size_t rowSamples = fBuilder.PickedColumns().size() * static_cast<std::size_t>(channels);
  // Pixels nobody fills are black, not see-through.
  fGathered.assign(static_cast<std::size_t>(kept) * rowSamples, 0);
  if (channels == 2 || channels == 4) {
    for (std::size_t i = static_cast<std::size_t>(channels) - 1; i < fGathered.size();
         i += static_cast<std::size_t>(channels)) {
      fGathered[i] = 65535;
    }
  }
}

std::uint16_t* THdrPictureRows::Gathered(int row) {
  if (row < 0 || row >= static_cast<int>(fGatheredAt.size())) return nullptr;
  const int at = fGatheredAt[static_cast<std::size_t>(row)];
  if (at < 0) return nullptr;
  return fGathered.data() +
         static_cast<std::size_t>(at) * fBuilder.PickedColumns().size() * static_cast<std::size_t>(fChannels);
}

void THdrPictureRows::Put(int row, int first, int step, int count, const std::uint16_t* samples) {
  if (count <= 0 || step <= 0 || row < 0 || row >= static_cast<int>(fGatheredAt.size())) return;
  const auto channels = static_cast<std::size_t>(fChannels);
  if (channels >= 3) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(count) * channels; i += channels) {
      ++fBrightest[std::max({samples[i], samples[i + 1], samples[i + 2]})];
    }
  } else {
    for (std::size_t i = 0; i < static_cast<std::size_t>(count) * channels; i += channels) ++fBrightest[samples[i]];
  }
  fPixels += static_cast<std::uint64_t>(count);

  std::uint16_t* gathered = Gathered(row);
  if (gathered == nullptr) return;
  const std::vector<int>& picked = fBuilder.PickedColumns();
  const long long last = first + static_cast<long long>(step) * (count - 1);
  auto it = std::lower_bound(picked.begin(), picked.end(), first);
  for (; it != picked.end() && *it <= last; ++it) {
    const int offset = *it - first;
    if (offset % step != 0) continue;
    std::copy_n(samples + static_cast<std::size_t>(offset / step) * channels, channels,
                gathered + static_cast<std::size_t>(it - picked.begin()) * channels);
  }
}

void THdrPictureRows::Put(int row, int first, int step, int count, const std::uint8_t* samples) {
  fWide.resize(static_cast<std::size_t>(std::max(count, 0)) * static_cast<std::size_t>(fChannels));
  for (std::size_t i = 0; i < fWide.size(); ++i) fWide[i] = static_cast<std::uint16_t>(samples[i] * 257U);
  Put(row, first, step, count, fWide.data());
}

std::uint16_t THdrPictureRows::Peak() const {
  // All but the brightest few pixels: a hot pixel or the ringing of a
  // codec at a sharp edge does not darken the rest.
  const std::uint64_t spared = fPixels / kSparedPixels;
  std::uint64_t above = 0;
  for (std::size_t code = fBrightest.size() - 1; code > 0; --code) {
    above += fBrightest[code];
    if (above > spared) return static_cast<std::uint16_t>(code);
  }
  return 0;
}

void THdrPictureRows::Finish() {
  const TToneMapping mapping(fSignal, Peak());
  const std::size_t count = fBuilder.PickedColumns().size();
  const auto channels = static_cast<std::size_t>(fChannels);
  const bool alpha = fChannels == 2 || fChannels == 4;
  std::vector<std::uint8_t> bgr(count * 3);
  for (std::size_t y = 0; y < fGatheredAt.size(); ++y) {
    if (fGatheredAt[y] < 0) continue;
    const std::uint16_t* samples = Gathered(static_cast<int>(y));
    mapping.ToSrgb(samples, alpha ? fChannels - 1 : fChannels, channels, bgr.data(), static_cast<int>(count));
    if (alpha) {
      // Over the white paper, as the other pictures are laid on it.
      for (std::size_t i = 0; i < count; ++i) {
        const unsigned a = (samples[i * channels + channels - 1] * 255U + 32767U) / 65535U;
        for (int c = 0; c < 3; ++c) {
          std::uint8_t& value = bgr[i * 3 + static_cast<std::size_t>(c)];
          value = static_cast<std::uint8_t>((value * a + 255U * (255U - a) + 127U) / 255U);
        }
      }
    }
    fBuilder.PutPicked(static_cast<int>(y), bgr.data());
  }
}
