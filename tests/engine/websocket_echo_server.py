#!/usr/bin/python3
# A WebSocket server of Debian's python3-websockets on 127.0.0.1, for the
# engine's WebSocket client: it prints its port, then echoes what it is
# sent, except for a few words that make it do what a server may:
#   "fragments"  sends "fragments joined" in three fragments
#   "ping"       pings with a payload and, once the pong came, says so
#   "1 MiB"      sends a binary message of exactly 1 MiB
#   "too big"    sends one of 1 MiB and a byte
#   "close"      closes with code 4000, reason "done"
# The library refuses a client frame that is not masked (close code 1002).
# It serves until its standard input closes (or it is killed).
import asyncio
import logging
import sys

import websockets


async def serve(socket, path=None):
    async for message in socket:
        if message == "fragments":
            await socket.send(["frag", "ments", " joined"])
        elif message == "ping":
            pong = await socket.ping(b"are you there")
            await asyncio.wait_for(pong, 5)
            await socket.send("the pong came")
        elif message == "1 MiB":
            await socket.send(b"x" * (1 << 20))
        elif message == "too big":
            await socket.send(b"x" * ((1 << 20) + 1))
        elif message == "close":
            await socket.close(4000, "done")
            return
        else:
            await socket.send(message)


async def main():
    # A client refusing a message is what some tests want: no traceback.
    logging.getLogger("websockets").setLevel(logging.CRITICAL)
    async with websockets.serve(serve, "127.0.0.1", 0, max_size=4 << 20, compression=None) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)


asyncio.run(main())
