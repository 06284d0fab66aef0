#include "engine/stream_core.h"

#include <AL/alext.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "decoders/pcm_conversion.h"
#include "engine/stop_event.h"

namespace audiere {

StreamCore::StreamCore(SampleSourcePtr source, int channels, int rate, SampleFormat format, int deviceRate,
                       std::shared_ptr<EventDispatcher> events, std::atomic<long>& deviceUnderruns)
    : events_(std::move(events)),
      deviceUnderruns_(deviceUnderruns),
      sourceChannels_(channels),
      channels_(mixerChannels(channels)),
      rate_(rate),
      queuedRate_(rate),
      format_(format),
      source_(std::move(source)) {
  seekable_ = source_->isSeekable();
  length_ = std::max(0, source_->getLength());
  const std::size_t chunkSamples = static_cast<std::size_t>(kBufferFrames) * static_cast<std::size_t>(channels_);
  if (deviceRate > 0 && deviceRate != rate_) converter_ = RateConverter::create(channels_, rate_, deviceRate);
  if (converter_) queuedRate_ = deviceRate;
  auto* pcm16 = dynamic_cast<Pcm16Reader*>(source_.get());
  if (!converter_ && pcm16 && sourceChannels_ == channels_ && pcm16->hasPcm16()) {
    pcm16_ = pcm16;
    chunkPcm16_.resize(chunkSamples);
    return;
  }
  chunkSamples_.resize(chunkSamples);
  raw_.resize(static_cast<std::size_t>(kBufferFrames) * static_cast<std::size_t>(sourceChannels_) *
              static_cast<std::size_t>(bytesPerSample(format_)));
}

StreamCore::~StreamCore() = default;

bool StreamCore::createSource(ALint resampler) {
  alGetError();
  alGenSources(1, &alSource_);
  if (alGetError() != AL_NO_ERROR) return false;
  allBuffers_.resize(kBuffers);
  alGenBuffers(kBuffers, allBuffers_.data());
  if (alGetError() != AL_NO_ERROR) {
    alDeleteSources(1, &alSource_);
    allBuffers_.clear();
    return false;
  }
  freeBuffers_ = allBuffers_;
  clock_ = MixClock();
  if (resampler >= 0) alSourcei(alSource_, AL_SOURCE_RESAMPLER_SOFT, resampler);
  alSourcef(alSource_, AL_ROLLOFF_FACTOR, 0.0f);
  if (channels_ == 1) alSourcei(alSource_, AL_SOURCE_RELATIVE, AL_TRUE);
  detached_ = false;
  applyGain();
  setPitch(pitch_);
  applyPan();
  return true;
}

void StreamCore::releaseSource() {
  if (detached_) return;
  alSourceStop(alSource_);
  alSourcei(alSource_, AL_BUFFER, 0);
  alDeleteSources(1, &alSource_);
  alDeleteBuffers(static_cast<ALsizei>(allBuffers_.size()), allBuffers_.data());
  allBuffers_.clear();
  freeBuffers_.clear();
  queued_.clear();
  detached_ = true;
  playing_ = false;
  fade_ = Fade::None;
}

bool StreamCore::retire() {
  if (detached_) return true;
  playing_ = false;
  ALint state = AL_INITIAL;
  alGetSourcei(alSource_, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) {
    if (fade_ == Fade::None) beginFade(Fade::Release);
    fade_ = Fade::Release;
    return false;
  }
  releaseSource();
  return true;
}

void StreamCore::beginFade(Fade then) {
  fade_ = then;
  muted_ = true;
  fadeMark_ = clock_.now();
  applyGain();
}

bool StreamCore::settleFade() {
  if (fade_ == Fade::None) return true;
  if (fade_ == Fade::Rewind || !clock_.settled(fadeMark_)) return false;
  if (fade_ == Fade::Release) {
    releaseSource();
    return false;
  }
  fade_ = Fade::None;
  ALint state = AL_INITIAL;
  alGetSourcei(alSource_, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) {
    alSourcePause(alSource_);
    // Back to where the pause was asked for: the faded block is heard again on resuming.
    alSourcei(alSource_, AL_SAMPLE_OFFSET, fadeOffset_);
  }
  return true;
}

void StreamCore::poll(PendingStops& stops, OutputStream* holder) {
  if (detached_) return;
  alGetError();
  if (!settleFade()) return;
  ALint state = AL_INITIAL;
  alGetSourcei(alSource_, AL_SOURCE_STATE, &state);
  // A stopped source has played its whole queue.
  ALint played = 0;
  if (state == AL_STOPPED)
    played = static_cast<ALint>(queued_.size());
  else
    alGetSourcei(alSource_, AL_BUFFERS_PROCESSED, &played);
  // A failed query (no current context while the library is torn down) counts nothing as played.
  if (alGetError() != AL_NO_ERROR) return;
  played = std::clamp<ALint>(played, 0, static_cast<ALint>(queued_.size()));
  if (played > 0) {
    ALuint done[kBuffers];
    alSourceUnqueueBuffers(alSource_, played, done);
    for (ALint i = 0; i < played; ++i) {
      lastEnd_ = sourceFrame(queued_.front().start, queued_.front().frames);
      freeBuffers_.push_back(queued_.front().buffer);
      queued_.pop_front();
    }
  }
  // OpenAL counts every buffer queued on a stopped source as processed at once; back in the
  // initial state, the buffers queued next count as unplayed.
  if (state == AL_STOPPED) alSourceRewind(alSource_);
  if (!playing_ || state == AL_PLAYING) return;
  if (eof_ && queued_.empty()) {
    // Nothing queued and nothing more to come (also after a seek to the very end).
    playing_ = false;
    needsRewind_ = true;
    reportEnded(stops, holder);
  } else if (state == AL_STOPPED && !starved_) {
    // Ran dry before the decoder's end: an underrun, which the next fill recovers from.
    starved_ = true;
    deviceUnderruns_.fetch_add(1, std::memory_order_relaxed);
  }
}

void StreamCore::startPlaying(PendingStops& stops, OutputStream* holder) {
  if (detached_ || playing_) return;
  if (fade_ == Fade::Rewind) {
    playing_ = true;  // restarts where the rewind ends
    return;
  }
  muted_ = false;
  if (fade_ == Fade::Pause) {
    // Still fading out: back up from where the gain is now.
    fade_ = Fade::None;
    playing_ = true;
    applyGain();
    return;
  }
  if (queued_.empty()) {
    // Nothing left to play (an empty or unreadable file): the stream ends at once.
    needsRewind_ = true;
    reportEnded(stops, holder);
    return;
  }
  // A paused source fades in from the gain of 0 it paused at; a fresh one starts on the
  // ramped samples fed after a seek, or on the file's own start.
  applyGain();
  alSourcePlay(alSource_);
  playing_ = true;
  starved_ = false;
}

void StreamCore::pause() {
  if (detached_ || !playing_) return;
  playing_ = false;
  if (fade_ == Fade::Rewind) return;  // the rewind ends paused
  ALint state = AL_INITIAL;
  alGetSourcei(alSource_, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) {
    alSourcePause(alSource_);
    return;
  }
  fadeFrame_ = position();
  alGetSourcei(alSource_, AL_SAMPLE_OFFSET, &fadeOffset_);
  beginFade(Fade::Pause);
}

void StreamCore::endOnLostOutput(PendingStops& stops) {
  if (detached_ || !playing_) return;
  alSourceStop(alSource_);
  playing_ = false;
  starved_ = false;
  needsRewind_ = true;
  reportEnded(stops, nullptr);
}

std::int64_t StreamCore::position() const {
  if (fade_ == Fade::Pause || fade_ == Fade::Rewind) return fadeFrame_;
  if (needsRewind_) return 0;
  if (detached_ || queued_.empty()) return lastEnd_;
  ALint state = AL_INITIAL;
  ALint offset = 0;
  alGetSourcei(alSource_, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING || state == AL_PAUSED) alGetSourcei(alSource_, AL_SAMPLE_OFFSET, &offset);
  // The offset counts from the first buffer still queued; buffers never span the loop's wrap.
  for (const Queued& q : queued_) {
    if (offset < q.frames) return sourceFrame(q.start, offset);
    offset -= q.frames;
  }
  return sourceFrame(queued_.back().start, queued_.back().frames);
}

std::int64_t StreamCore::sourceFrame(std::int64_t start, std::int64_t offset) const {
  if (!converter_) return start + offset;
  const std::int64_t frame = start + std::llround(static_cast<double>(offset) * converter_->inputPerOutput());
  return length_ > 0 ? std::min(frame, length_) : frame;
}

void StreamCore::setVolume(float volume) {
  volume_ = volume;
  applyGain();
}

void StreamCore::applyGain() {
  if (!detached_) alSourcef(alSource_, AL_GAIN, muted_ ? 0.0f : volume_);
}

void StreamCore::setPan(float pan) {
  pan_ = pan;
  applyPan();
}

void StreamCore::setPitch(float pitch) {
  pitch_ = pitch;
  if (!detached_) alSourcef(alSource_, AL_PITCH, pitch_);
}

void StreamCore::applyPan() {
  if (detached_) return;
  constexpr float kPi = std::numbers::pi_v<float>;
  if (channels_ == 2) {
    // Angles in radians, positive to the left: +-30 degrees at the centre, both channels on
    // one side at full pan, which leaves the other output channel exactly silent.
    const ALfloat angles[2] = {kPi / 6 - pan_ * kPi / 3, -kPi / 6 - pan_ * kPi / 3};
    alSourcefv(alSource_, AL_STEREO_ANGLES, angles);
  } else {
    alSource3f(alSource_, AL_POSITION, pan_, 0.0f, -std::sqrt(std::max(0.0f, 1.0f - pan_ * pan_)));
  }
}

void StreamCore::rewind(std::int64_t frame) {
  if (detached_) return;
  if (fade_ == Fade::Rewind) {
    fadeFrame_ = frame;
    return;
  }
  ALint state = AL_INITIAL;
  alGetSourcei(alSource_, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING && fade_ != Fade::Release) {
    // Heard (playing, or fading out for a pause, which goes on): cut once faded out.
    if (fade_ == Fade::None) beginFade(Fade::Rewind);
    fade_ = Fade::Rewind;
    fadeFrame_ = frame;
    return;
  }
  fade_ = Fade::None;
  rewindNow(frame);
}

void StreamCore::rewindNow(std::int64_t frame) {
  alSourceRewind(alSource_);  // stopped, in the initial state (see poll)
  alSourcei(alSource_, AL_BUFFER, 0);
  for (const Queued& q : queued_) freeBuffers_.push_back(q.buffer);
  queued_.clear();
  seekSource(frame);
  lastEnd_ = frame;
  eof_ = false;
  wrapPending_ = false;
  needsRewind_ = false;
  starved_ = playing_;  // a playing stream restarts once refilled
  // A fresh source starts at full gain: the samples fed from a point mid-sound ramp in.
  muted_ = false;
  applyGain();
  rampDone_ = playing_ || frame > 0 ? 0 : kRampInFrames;
}

void StreamCore::fill(std::unique_lock<std::mutex>& core, bool unlockToDecode, PendingStops& stops,
                      OutputStream* holder) {
  // Bounded: each round fills a free buffer, so more rounds than buffers mean that OpenAL reports
  // buffers as played faster than any mix plays them (a context that is gone).
  for (int round = 0; round < 2 * kBuffers; ++round) {
    if (detached_) return;
    poll(stops, holder);
    if (fade_ == Fade::Rewind && clock_.settled(fadeMark_)) {
      fade_ = Fade::None;
      rewindNow(fadeFrame_);
    }
    if (detached_ || fade_ != Fade::None) return;
    if (needsRewind_) rewind(0);
    reconcileRepeat();
    if (eof_ || freeBuffers_.empty()) break;
    if (unlockToDecode) core.unlock();
    const Chunk chunk = decodeChunk();
    if (unlockToDecode) core.lock();
    if (detached_) return;
    // Whatever OpenAL played meanwhile is taken back first: restarting a source that ran dry
    // must not replay buffers it has already played.
    poll(stops, holder);
    queueChunk(chunk);
  }
  restartIfStarved();
}

void StreamCore::reconcileRepeat() {
  if (emptySource_) return;
  if (eof_ && repeat_ && playing_) {
    eof_ = false;
    wrapPending_ = true;
  }
  if (wrapPending_ && !repeat_) {
    wrapPending_ = false;
    eof_ = true;
  }
  if (wrapPending_) {
    seekSource(0);
    wrapPending_ = false;
  }
}

StreamCore::Chunk StreamCore::decodeChunk() {
  Chunk chunk;
  if (converter_) {
    chunk.start = sourceFrame(convertedBase_, converted_);
    const RateConverter::Pull pull = [this](float* out, int frames) { return readFloat(out, frames); };
    chunk.frames = converter_->read(chunkSamples_.data(), kBufferFrames, pull);
    chunk.hitEnd = chunk.frames < kBufferFrames;
    converted_ += chunk.frames;
    return chunk;
  }
  chunk.start = cursor_;
  while (chunk.frames < kBufferFrames) {
    const int want = kBufferFrames - chunk.frames;
    const std::size_t at = static_cast<std::size_t>(chunk.frames) * static_cast<std::size_t>(channels_);
    int got = 0;
    if (source_ && pcm16_) {
      got = std::min(pcm16_->readPcm16(want, chunkPcm16_.data() + at), want);
      if (got > 0) cursor_ += got;
    } else {
      got = readFloat(chunkSamples_.data() + at, want);
    }
    if (got <= 0) {
      chunk.hitEnd = true;
      break;
    }
    chunk.frames += got;
  }
  return chunk;
}

int StreamCore::readFloat(float* out, int frames) {
  if (!source_) return 0;
  const bool direct = format_ == SF_FLOAT && sourceChannels_ == channels_;
  const int got = std::min(source_->read(frames, direct ? static_cast<void*>(out) : raw_.data()), frames);
  if (got <= 0) return 0;
  if (!direct) convertFrames(raw_.data(), format_, sourceChannels_, got, out);
  cursor_ += got;
  return got;
}

void StreamCore::seekSource(std::int64_t frame) {
  if (!source_) return;
  if (frame == 0) {
    source_->reset();
  } else {
    source_->setPosition(static_cast<int>(std::min<std::int64_t>(frame, INT_MAX)));
  }
  cursor_ = frame;
  convertedBase_ = frame;
  converted_ = 0;
  if (converter_) converter_->restart();
}

void StreamCore::queueChunk(const Chunk& chunk) {
  if (chunk.frames > 0 && !freeBuffers_.empty()) {
    const ALuint buffer = freeBuffers_.back();
    freeBuffers_.pop_back();
    const std::size_t samples = static_cast<std::size_t>(chunk.frames) * static_cast<std::size_t>(channels_);
    if (pcm16_) {
      rampIn(chunkPcm16_.data(), chunk.frames, channels_, rampDone_);
      const ALenum format = channels_ == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
      alBufferData(buffer, format, chunkPcm16_.data(), static_cast<ALsizei>(sizeof(std::int16_t) * samples), queuedRate_);
    } else {
      rampIn(chunkSamples_.data(), chunk.frames, channels_, rampDone_);
      const ALenum format = channels_ == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
      alBufferData(buffer, format, chunkSamples_.data(), static_cast<ALsizei>(sizeof(float) * samples), queuedRate_);
    }
    alSourceQueueBuffers(alSource_, 1, &buffer);
    queued_.push_back({buffer, chunk.start, chunk.frames});
  }
  if (!chunk.hitEnd) return;
  if (chunk.start == 0 && chunk.frames == 0) emptySource_ = true;
  if (repeat_ && !emptySource_)
    wrapPending_ = true;
  else
    eof_ = true;
}

void StreamCore::restartIfStarved() {
  if (detached_ || !playing_ || !starved_ || queued_.empty()) return;
  alSourcePlay(alSource_);
  starved_ = false;
}

void StreamCore::reportEnded(PendingStops& stops, OutputStream* holder) {
  PendingStop stop;
  if (holder) stop.event = new StopEventImpl(holder, StopEvent::STREAM_ENDED);
  stop.stream = shared_from_this();
  stop.reason = StopEvent::STREAM_ENDED;
  stops.push_back(std::move(stop));
}

SampleSourcePtr StreamCore::takeSource() {
  SampleSourcePtr source = std::move(source_);
  return source;
}

}  // namespace audiere
