/*
 * Decodes one frame by its message id, runs the matching WindowManager or UnitServices call and
 * sends back the result, encoded under the frame's sequence number. A sequence number of 0 means
 * nobody waits for an answer, so the call still runs but nothing is sent. FdGuard closes any
 * descriptor that came with the frame unless a case takes it first by swapping -1 into frame.fd.
 * Send, SendTimeout, WaitFrame and ReadTrace reply through callbacks that may run after Handle
 * returns. Notices such as Damage and Log never reply, and a false return marks an undecodable or
 * unknown frame.
 */
#include "platform/window/request_dispatcher.h"

#include <unistd.h>

#include "platform/window/winuser.h"

namespace platform::window {

namespace {

// Closes a descriptor that nobody took.
struct FdGuard {
    // A reference to frame.fd, so when a case takes the descriptor with std::exchange the guard
    // sees -1. The guard must therefore not outlive the frame.
    int& fd;
    // Runs on every way out of Handle, including the false returns for bad frames. A descriptor
    // attached to a message that never uses one, such as Hello, is closed here rather than kept
    // open.
    ~FdGuard() {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
};

}  // namespace

bool RequestDispatcher::Handle(PeerId peer, protocol::RawFrame& frame, const Reply& reply) {
    using namespace protocol;
    // Built before any decoding, so even a frame rejected at once has its descriptor closed.
    FdGuard guard{frame.fd};
    // Copied out so the delayed callbacks below can capture it by value instead of referring to
    // the frame.
    const std::uint32_t seq = frame.seq;
    // Captures `reply` by reference, so it is only usable while Handle runs. The delayed cases
    // copy `reply` into their own callbacks instead.
    auto answer = [&](const auto& message) {
        if (seq != 0) {
            reply(Encode(message, seq));
        }
    };
    // Decodes the frame as T and runs `body`, which returns the reply.
    auto handle = [&](auto tag, auto body) -> bool {
        using T = decltype(tag);
        // The tag only carries the type: passing Hello{} makes T Hello, and a fresh default-built
        // request is filled by Decode.
        T request;
        // A frame that fails to decode returns false before `body` runs, so no manager or service
        // call happens for it.
        if (!Decode(frame, request)) {
            return false;
        }
        // Whatever message type `body` returns is what gets encoded, so each case's lambda chooses
        // its own reply type.
        answer(body(request));
        return true;
    };

    switch (frame.id) {
        case MessageId<Hello>::value:
            return handle(Hello{}, [&](const Hello&) {
                // Reports the protocol version and this process's id along with two fixed values.
                return HelloReply{kVersion, static_cast<std::uint32_t>(getpid()), 800, 480};
            });
        case MessageId<RegisterMessage>::value:
            return handle(RegisterMessage{}, [&](const RegisterMessage& r) {
                return IdReply{manager_.RegisterMessage(r.name)};
            });
        case MessageId<CreateWindow>::value: {
            CreateWindow request;
            // A window without a surface descriptor is a protocol error, not a failed creation, so
            // there is no reply.
            if (!Decode(frame, request) || frame.fd < 0) {
                return false;
            }
            // The surface is attached before the window can show, so the
            // first composition already sees its pixels.
            CreateWindow hidden = request;
            // The window is always created hidden whatever the client asked; the requested
            // visibility is applied only after the surface is attached.
            hidden.visible = false;
            const std::uint32_t hwnd = manager_.CreateWindow(peer, hidden);
            // Ownership of the descriptor leaves the frame here, so the guard will not close it;
            // from the call below it belongs to AttachSurface.
            const int fd = std::exchange(frame.fd, -1);
            // When the surface cannot be attached, the new window is destroyed again and the frame
            // counts as a misbehaving request, so the client gets no handle.
            if (hwnd != 0 && !services_.AttachSurface(peer, hwnd, fd)) {
                manager_.DestroyWindow(peer, hwnd);
                return false;
            }
            // Only a window the client asked to be visible is shown, and only once its surface is
            // in place.
            if (hwnd != 0 && request.visible) {
                manager_.ShowWindow(hwnd, 5 /* SW_SHOW */);
            }
            // A handle of 0 tells the client creation failed, without treating the peer as faulty.
            answer(HwndReply{hwnd});
            return true;
        }
        case MessageId<DestroyWindow>::value:
            return handle(DestroyWindow{}, [&](const DestroyWindow& r) {
                return manager_.DestroyWindow(peer, r.hwnd);
            });
        case MessageId<SetWindowText>::value:
            return handle(SetWindowText{}, [&](const SetWindowText& r) {
                return manager_.SetWindowText(r.hwnd, r.text);
            });
        case MessageId<GetWindowInfo>::value:
            return handle(GetWindowInfo{},
                          [&](const GetWindowInfo& r) { return manager_.GetWindowInfo(r.hwnd); });
        case MessageId<ShowWindow>::value:
            return handle(ShowWindow{}, [&](const ShowWindow& r) {
                return manager_.ShowWindow(r.hwnd, r.command);
            });
        case MessageId<SetWindowPos>::value:
            return handle(SetWindowPos{},
                          [&](const SetWindowPos& r) { return manager_.SetWindowPos(r); });
        case MessageId<FindWindow>::value:
            return handle(FindWindow{},
                          [&](const FindWindow& r) { return HwndReply{manager_.FindWindow(r)}; });
        case MessageId<GetForeground>::value:
            return handle(GetForeground{},
                          [&](const GetForeground&) { return HwndReply{manager_.Foreground()}; });
        case MessageId<SetForeground>::value:
            return handle(SetForeground{},
                          [&](const SetForeground& r) { return manager_.SetForeground(r.hwnd); });
        case MessageId<Post>::value:
            // The peer is passed so the manager can count the post against the sender; a full
            // queue shows up in the returned result, not as a false return.
            return handle(Post{}, [&](const Post& r) { return manager_.Post(r, peer); });
        case MessageId<Send>::value: {
            Send request;
            if (!Decode(frame, request)) {
                return false;
            }
            // `reply` is copied into the callback because the manager may finish the send after
            // Handle has returned. Only ok, error and result of the outcome go into the
            // SendResult.
            manager_.Send(peer, request, [seq, reply](const SendOutcome& outcome) {
                if (seq != 0) {
                    reply(Encode(SendResult{outcome.ok, outcome.error, outcome.result}, seq));
                }
            });
            return true;
        }
        case MessageId<SendTimeout>::value: {
            SendTimeout request;
            if (!Decode(frame, request)) {
                return false;
            }
            manager_.Send(
                peer, request.send,
                [seq, reply](const SendOutcome& outcome) {
                    if (seq != 0) {
                        // Unlike a plain Send, the whole outcome is encoded as the reply.
                        reply(Encode(outcome, seq));
                    }
                },
                (request.flags & SMTO_ABORTIFHUNG) != 0);
            return true;
        }
        case MessageId<IsHungWindow>::value:
            return handle(IsHungWindow{}, [&](const IsHungWindow& r) {
                return HungReply{manager_.IsHung(r.hwnd)};
            });
        case MessageId<ShellHook>::value:
            return handle(ShellHook{},
                          [&](const ShellHook& r) { return manager_.ShellHook(peer, r); });
        case MessageId<RegisterHotKey>::value:
            return handle(RegisterHotKey{}, [&](const RegisterHotKey& r) {
                return manager_.RegisterHotKey(peer, r);
            });
        case MessageId<UnregisterHotKey>::value:
            return handle(UnregisterHotKey{}, [&](const UnregisterHotKey& r) {
                return manager_.UnregisterHotKey(peer, r);
            });
        case MessageId<SetCapture>::value:
            return handle(SetCapture{}, [&](const SetCapture& r) {
                return HwndReply{manager_.SetCapture(peer, r.hwnd)};
            });
        case MessageId<ReleaseCapture>::value:
            return handle(ReleaseCapture{},
                          [&](const ReleaseCapture&) { return manager_.ReleaseCapture(peer); });
        case MessageId<GetCapture>::value:
            return handle(GetCapture{},
                          [&](const GetCapture&) { return HwndReply{manager_.Capture()}; });
        case MessageId<PlaySound>::value:
            return handle(PlaySound{},
                          [&](const PlaySound& r) { return services_.PlaySound(peer, r); });
        case MessageId<OverlayAttach>::value: {
            OverlayAttach request;
            if (!Decode(frame, request) || frame.fd < 0) {
                return false;
            }
            // The descriptor leaves the frame before the call, so AttachOverlay owns it whether or
            // not it succeeds.
            const bool ok = services_.AttachOverlay(peer, std::exchange(frame.fd, -1));
            // A refused overlay still gets a normal reply, ok false with a nonzero code, rather
            // than a false return.
            answer(Ack{ok, ok ? 0u : 87u});
            return true;
        }
        case MessageId<ListWindows>::value:
            return handle(ListWindows{},
                          [&](const ListWindows&) { return WindowList{manager_.List()}; });
        case MessageId<InjectPointer>::value:
            return handle(InjectPointer{}, [&](const InjectPointer& r) {
                // Injected input is always acknowledged as success; nothing the manager does here
                // can change the reply.
                manager_.Pointer(r.down, r.x, r.y);
                return Ack{true, 0};
            });
        case MessageId<InjectKey>::value:
            return handle(InjectKey{}, [&](const InjectKey& r) {
                manager_.Key(r.virtualKey, r.down);
                return Ack{true, 0};
            });
        case MessageId<Screenshot>::value:
            return handle(Screenshot{}, [&](const Screenshot&) { return services_.Screenshot(); });
        case MessageId<ReadLog>::value:
            return handle(ReadLog{}, [&](const ReadLog& r) { return services_.ReadLog(peer, r); });
        case MessageId<Shutdown>::value:
            return handle(Shutdown{}, [&](const Shutdown&) { return services_.Shutdown(); });
        case MessageId<Status>::value:
            return handle(Status{}, [&](const Status&) { return services_.Status(); });
        case MessageId<WaitFrame>::value: {
            WaitFrame request;
            if (!Decode(frame, request)) {
                return false;
            }
            // May answer at once or when a later frame is composed; the default UnitServices
            // answers at once with an empty area.
            services_.WaitFrame(peer, request, [seq, reply](const ComposedArea& area) {
                if (seq != 0) {
                    reply(Encode(area, seq));
                }
            });
            return true;
        }
        case MessageId<AudioAttach>::value: {
            AudioAttach request;
            if (!Decode(frame, request) || frame.fd < 0) {
                return false;
            }
            // A stream id of 0 means the unit refused the stream; the default implementation
            // closes the descriptor and returns 0.
            answer(IdReply{services_.AttachAudio(peer, std::exchange(frame.fd, -1))});
            return true;
        }
        case MessageId<SetWaveVolume>::value:
            return handle(SetWaveVolume{}, [&](const SetWaveVolume& r) {
                return services_.SetWaveVolume(r.volume);
            });
        case MessageId<GetWaveVolume>::value:
            return handle(GetWaveVolume{},
                          [&](const GetWaveVolume&) { return IdReply{services_.WaveVolume()}; });
        case MessageId<ReadAudio>::value:
            return handle(ReadAudio{}, [&](const ReadAudio& r) { return services_.ReadAudio(r); });
        case MessageId<AudioDetach>::value: {
            // Notices like this one never reply, even when the frame carries a sequence number.
            AudioDetach notice;
            if (!Decode(frame, notice)) {
                return false;
            }
            services_.DetachAudio(peer, notice.stream);
            return true;
        }
        case MessageId<ReadTrace>::value: {
            ReadTrace request;
            if (!Decode(frame, request)) {
                return false;
            }
            // As with WaitFrame, the batch may come later, so seq and a copy of `reply` are
            // captured by value.
            services_.ReadTrace(peer, request, [seq, reply](const TraceBatch& batch) {
                if (seq != 0) {
                    reply(Encode(batch, seq));
                }
            });
            return true;
        }
        case MessageId<RecordTrace>::value:
            return handle(RecordTrace{},
                          [&](const RecordTrace& r) { return services_.RecordTrace(r); });
        case MessageId<TraceNames>::value: {
            TraceNames notice;
            if (!Decode(frame, notice)) {
                return false;
            }
            services_.NameMessages(peer, notice);
            return true;
        }
        case MessageId<TraceNote>::value: {
            TraceNote notice;
            if (!Decode(frame, notice)) {
                return false;
            }
            services_.NoteSend(peer, notice);
            return true;
        }
        case MessageId<SendDone>::value: {
            SendDone notice;
            if (!Decode(frame, notice)) {
                return false;
            }
            // The peer reports the result of a send identified by sendId; the manager takes it
            // from here, and nothing is sent back.
            manager_.SendDone(peer, notice.sendId, notice.result);
            return true;
        }
        case MessageId<PostsTaken>::value: {
            PostsTaken notice;
            if (!Decode(frame, notice)) {
                return false;
            }
            // The client reports how many posted messages it took out of its queue, which lowers
            // the count the manager keeps against kPostedMessageLimit so posts are accepted again.
            manager_.PostsTaken(peer, notice.count);
            return true;
        }
        case MessageId<Damage>::value: {
            Damage notice;
            if (!Decode(frame, notice)) {
                return false;
            }
            const Window* window = manager_.Find(notice.hwnd);
            // Damage is forwarded only for a window that still exists and belongs to the reporting
            // peer; anything else is dropped without failing the frame.
            if (window != nullptr && window->owner == peer) {
                services_.SurfaceDamaged(peer, notice.hwnd, notice.rect);
            }
            return true;  // a late damage report of a destroyed window is harmless
        }
        case MessageId<Log>::value: {
            Log notice;
            if (!Decode(frame, notice)) {
                return false;
            }
            // Log text goes to the services with the peer so the entry can be tied to its sender;
            // no reply.
            services_.Log(peer, notice.text);
            return true;
        }
        case MessageId<OverlaySet>::value: {
            OverlaySet notice;
            if (!Decode(frame, notice)) {
                return false;
            }
            services_.SetOverlay(peer, notice);
            return true;
        }
        case MessageId<OverlayDamage>::value: {
            OverlayDamage notice;
            if (!Decode(frame, notice)) {
                return false;
            }
            services_.OverlayDamaged(peer, notice.rect);
            return true;
        }
        // An id not listed above is not a request of this protocol, so the peer is treated as
        // misbehaving.
        default:
            return false;
    }
}

}  // namespace platform::window
