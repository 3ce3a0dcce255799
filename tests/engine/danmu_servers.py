#!/usr/bin/python3
# Loopback stand-ins for Bilibili live's and Douyu's danmu services, as the
# community's documents describe them, for the engine's tests and the demo.
# They run where their host names are 127.0.0.1 (a private network
# namespace, scripts/danmu-loopback), with a certificate for those names:
#
#   HTTPS on 443  api.live.bilibili.com: room_init, getDanmuInfo
#                 api.bilibili.com: nav (the wbi keys), finger/spi (buvid3)
#   WSS on 443    the danmu hosts of the host list, path /sub
#   TCP on 2243   the same packets without WebSocket ("is_backup_server")
#   WSS on 8506   danmuproxy.douyu.com, Douyu's frames and STT messages
#
# getDanmuInfo checks the wbi signature (w_rid of the sorted query and the
# mixed keys, wts within 5 minutes) and that a buvid3 cookie it gave out
# (or the login's) is sent, and answers code -352 otherwise; the danmu
# servers check the authentication packet against the token they gave.
#
# Driven by JSON lines on standard input (see `commands`); what clients do
# is written as JSON lines on standard output ({"event": ...}). It ends when
# its standard input closes; with --demo it says danmu by itself and runs
# until it is terminated.
import argparse
import asyncio
import hashlib
import http
import json
import logging
import os
import random
import ssl
import string
import sys
import time
import urllib.parse
import zlib

import websockets

LIVE_API = "api.live.bilibili.com"
MAIN_API = "api.bilibili.com"
DOUYU_HOST = "danmuproxy.douyu.com"
DANMU_HOSTS = ["hw-sh-live-comet-01.chat.bilibili.com", "broadcastlv.chat.bilibili.com"]
ALL_HOSTS = [LIVE_API, MAIN_API, DOUYU_HOST] + DANMU_HOSTS
IMG_KEY = "7cd084941338484aae1ad9425b84077c"
SUB_KEY = "4932caff0ff746eab6f01bf08b70ac45"
MIXIN_TABLE = [46, 47, 18, 2, 53, 8, 23, 32, 15, 50, 10, 31, 58, 3, 45, 35, 27, 43, 5, 49,
               33, 9, 42, 19, 29, 28, 14, 39, 12, 38, 41, 13, 37, 48, 7, 16, 24, 55, 40,
               61, 26, 17, 0, 1, 60, 51, 30, 4, 22, 25, 54, 21, 56, 59, 6, 63, 57, 62, 11,
               36, 20, 34, 44, 52]
MIXIN_KEY = "".join((IMG_KEY + SUB_KEY)[i] for i in MIXIN_TABLE)[:32]
# The short id and the long id of the documents' room_init example.
SHORT_IDS = {76: 14073662}


def emit(**event):
    print(json.dumps(event, ensure_ascii=False, sort_keys=True, separators=(",", ":")), flush=True)


def packet(version, operation, body):
    if isinstance(body, str):
        body = body.encode()
    return (16 + len(body)).to_bytes(4, "big") + (16).to_bytes(2, "big") + version.to_bytes(2, "big") + \
        operation.to_bytes(4, "big") + (1).to_bytes(4, "big") + body


def bundle(packets):
    return packet(2, 5, zlib.compress(b"".join(packets)))


def danmu_command(user, text, uid=0, msg_id=None, cmd="DANMU_MSG", sent_ms=None):
    """A DANMU_MSG as the message stream document's example has it."""
    extra = {"send_from_me": False, "mode": 0, "color": 16777215, "content": text, "user_hash": "0",
             "emots": None, "id_str": msg_id or "", "reply_uname": ""}
    info0 = [0, 1, 25, 16777215, sent_ms or int(time.time() * 1000), -1312973962, 0, "0bc8acd0", 0, 0, 0, "", 0,
             "{}", "{}", {"extra": json.dumps(extra, ensure_ascii=False), "mode": 0, "show_player_type": 0,
                          "user": {"base": {"name": user, "is_mystery": False}, "uid": uid}},
             {"activity_identity": "", "activity_source": 0, "not_show": 0}, 0]
    info = [info0, text, [uid, user, 0, 0, 0, 10000, 1, ""], [], [0, 0, 9868950, ">50000", 0],
            ["", ""], 0, 0, None, {"ts": int(time.time()), "ct": "AFFF4206"}, 0, 0, None, None, 0, 210, [0], None]
    return {"cmd": cmd, "dm_v2": "", "info": info}


def stt_escape(text):
    return text.replace("@", "@A").replace("/", "@S")


def stt(**items):
    return "".join(stt_escape(k) + "@=" + stt_escape(str(v)) + "/" for k, v in items.items())


def stt_decode(text):
    items = {}
    for item in text.split("/"):
        if "@=" in item:
            key, value = item.split("@=", 1)
            items[key.replace("@S", "/").replace("@A", "@")] = value.replace("@S", "/").replace("@A", "@")
    return items


def douyu_frame(message, kind=690):
    body = message.encode() + b"\0"
    length = 8 + len(body)
    return length.to_bytes(4, "little") * 2 + kind.to_bytes(2, "little") + b"\0\0" + body


def bilibili_flood(count, per, prefix):
    """`count` DANMU_MSG, one zlib bundle of `per` at a time."""
    for start in range(0, count, per):
        yield bundle([packet(0, 5, json.dumps(danmu_command("观众%d" % (i % 100), "%s %d" % (prefix, i), 0, "f%d" % i),
                                              ensure_ascii=False))
                      for i in range(start, min(count, start + per))])


def douyu_flood(count, per, prefix, rid):
    """`count` chatmsg frames of room `rid`, `per` to a message at a time."""
    for start in range(0, count, per):
        yield b"".join(douyu_frame(stt(type="chatmsg", rid=rid, uid=str(i), nn="观众%d" % (i % 100),
                                       txt="%s %d" % (prefix, i), cid="f%d" % i))
                       for i in range(start, min(count, start + per)))


class Rooms:
    def __init__(self, demo):
        self.demo = demo
        self.buvids = set()
        self.tokens = set()
        self.login_buvid = None
        self.hosts = [{"host": DANMU_HOSTS[0], "port": 2243, "wss_port": 443, "ws_port": 2244}]
        # Scripted answers: path -> list of {"status", "body", "headers", "delay"}.
        self.answers = {}
        self.auth_replies = []
        self.bilibili = set()   # (send, transport) of authenticated connections
        self.douyu = set()
        self.next_id = 0
        self.prepared = {}      # "bilibili"/"douyu" -> the messages of a flood made beforehand

    # --- HTTPS API -------------------------------------------------------
    async def api(self, path, headers):
        host = headers.get("Host", "").split(":")[0]
        parts = urllib.parse.urlsplit(path)
        if host in DANMU_HOSTS and parts.path == "/sub":
            return None  # the WebSocket handshake goes on
        query = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
        cookies = {}
        for part in headers.get("Cookie", "").split(";"):
            if "=" in part:
                name, value = part.split("=", 1)
                cookies[name.strip()] = value.strip()
        answer, code = self.answer(host, parts.path, parts.query, query, cookies)
        emit(event="http", host=host, path=parts.path, query={k: v[0] for k, v in query.items()},
             cookies=sorted(cookies), sessdata=cookies.get("SESSDATA"), referer=headers.get("Referer"),
             code=code)
        scripted = self.answers.get(parts.path)
        if scripted:
            item = scripted.pop(0)
            if item.get("delay"):
                await asyncio.sleep(item["delay"])
            body = item.get("body", "")
            body = bytes.fromhex(item["hex"]) if "hex" in item else body.encode()
            return http.HTTPStatus(item.get("status", 200)), item.get("headers", {}), body
        return http.HTTPStatus.OK, {"Content-Type": "application/json; charset=utf-8"}, \
            json.dumps(answer, ensure_ascii=False).encode()

    def answer(self, host, path, raw_query, query, cookies):
        def one(name):
            return query.get(name, [""])[0]
        if host == LIVE_API and path == "/room/v1/Room/room_init":
            try:
                room = int(one("id"))
            except ValueError:
                return {"code": 1, "msg": "参数错误", "message": "参数错误"}, 1
            if room == 404:
                return {"code": 60004, "msg": "直播间不存在", "message": "直播间不存在", "data": []}, 60004
            long_id = SHORT_IDS.get(room, room)
            return {"code": 0, "msg": "ok", "message": "ok",
                    "data": {"room_id": long_id, "short_id": room if room != long_id else 0, "uid": 50333369,
                             "live_status": 1, "is_hidden": False, "is_locked": False, "encrypted": False}}, 0
        if host == MAIN_API and path == "/x/web-interface/nav":
            logged_in = "SESSDATA" in cookies
            data = {"isLogin": logged_in,
                    "wbi_img": {"img_url": "https://i0.hdslb.com/bfs/wbi/%s.png" % IMG_KEY,
                                "sub_url": "https://i0.hdslb.com/bfs/wbi/%s.png" % SUB_KEY}}
            if logged_in:
                return {"code": 0, "message": "0", "ttl": 1, "data": dict(data, mid=4242)}, 0
            return {"code": -101, "message": "账号未登录", "ttl": 1, "data": data}, -101
        if host == MAIN_API and path == "/x/frontend/finger/spi":
            buvid = "%08X-%04X-%04X-%04X-%012Xinfoc" % tuple(random.getrandbits(n) for n in (32, 16, 16, 16, 48))
            self.buvids.add(buvid)
            return {"code": 0, "data": {"b_3": buvid, "b_4": "B4-" + buvid}, "message": "ok"}, 0
        if host == LIVE_API and path == "/xlive/web-room/v1/index/getDanmuInfo":
            if not self.signed(raw_query) or not self.known_buvid(cookies.get("buvid3")):
                return {"code": -352, "message": "-352", "ttl": 1, "data": {"v_voucher": "voucher_test"}}, -352
            token = "".join(random.choice(string.ascii_letters + string.digits + "-_") for _ in range(120)) + "=="
            self.tokens.add(token)
            return {"code": 0, "message": "0", "ttl": 1,
                    "data": {"group": "live", "business_id": 0, "refresh_row_factor": 0.125, "refresh_rate": 100,
                             "max_delay": 5000, "token": token, "host_list": self.hosts}}, 0
        return {"code": -404, "message": "啥都木有", "ttl": 1}, -404

    def known_buvid(self, buvid):
        return buvid is not None and (buvid in self.buvids or buvid == self.login_buvid)

    @staticmethod
    def signed(raw_query):
        pairs = urllib.parse.parse_qsl(raw_query, keep_blank_values=True)
        given = dict(pairs)
        w_rid = given.pop("w_rid", None)
        try:
            wts = int(given.get("wts", ""))
        except ValueError:
            return False
        if w_rid is None or abs(time.time() - wts) > 300:
            return False
        signed = "&".join(urllib.parse.quote(k, safe="") + "=" + urllib.parse.quote(
            "".join(c for c in v if c not in "!'()*"), safe="") for k, v in sorted(given.items()))
        return hashlib.md5((signed + MIXIN_KEY).encode()).hexdigest() == w_rid

    # --- Bilibili danmu connections --------------------------------------
    async def serve_packets(self, read_packet, send, transport, host):
        """One danmu connection: the authentication, then heartbeats."""
        emit(event="connected", transport=transport, host=host)
        member = (send, transport)
        try:
            first = await read_packet()
            if first is None:
                return
            version, operation, body = first
            try:
                auth = json.loads(body)
            except ValueError:
                auth = None
            valid = operation == 7 and isinstance(auth, dict) and auth.get("key") in self.tokens
            reply = self.auth_replies.pop(0) if self.auth_replies else {"code": 0 if valid else -101}
            emit(event="auth", transport=transport, host=host, operation=operation, version=version, body=auth,
                 ok=reply.get("code") == 0)
            await send(packet(1, 8, json.dumps(reply)))
            if reply.get("code") != 0:
                return
            self.bilibili.add(member)
            if self.demo:
                asyncio.ensure_future(self.demo_bilibili(member))
            while True:
                got = await read_packet()
                if got is None:
                    return
                version, operation, body = got
                if operation == 2:
                    emit(event="heartbeat", transport=transport, body=body.decode(errors="replace"))
                    await send(packet(1, 3, (2466).to_bytes(4, "big") + body))
                else:
                    emit(event="packet", transport=transport, operation=operation)
        finally:
            self.bilibili.discard(member)
            emit(event="disconnected", transport=transport, host=host)

    async def wss(self, socket, path=None):
        host = socket.request_headers.get("Host", "").split(":")[0]
        # The login's cookies are for the API hosts only.
        if "Cookie" in socket.request_headers:
            emit(event="cookie_to_danmu_host", host=host)

        async def read_packet():
            try:
                message = await socket.recv()
            except websockets.ConnectionClosed:
                return None
            if isinstance(message, str) or len(message) < 16:
                return (-1, -1, b"")
            return (int.from_bytes(message[6:8], "big"), int.from_bytes(message[8:12], "big"), message[16:])

        async def send(data):
            await socket.send(data)
        await self.serve_packets(read_packet, send, "wss", host)

    async def tcp(self, reader, writer):
        async def read_packet():
            try:
                head = await reader.readexactly(16)
                body = await reader.readexactly(int.from_bytes(head[0:4], "big") - 16)
            except (asyncio.IncompleteReadError, ConnectionError):
                return None
            return (int.from_bytes(head[6:8], "big"), int.from_bytes(head[8:12], "big"), body)

        async def send(data):
            writer.write(data)
            await writer.drain()
        try:
            await self.serve_packets(read_packet, send, "tcp", "")
        finally:
            writer.close()

    # --- Douyu ------------------------------------------------------------
    async def douyu_socket(self, socket, path=None):
        emit(event="connected", transport="douyu", origin=socket.request_headers.get("Origin"))
        member = (socket.send, "douyu")
        pending = b""
        try:
            async for message in socket:
                if isinstance(message, str):
                    emit(event="douyu", kind="text")
                    continue
                pending += message
                while len(pending) >= 12:
                    size = 4 + int.from_bytes(pending[0:4], "little")
                    if len(pending) < size:
                        break
                    frame, pending = pending[:size], pending[size:]
                    items = stt_decode(frame[12:-1].decode(errors="replace"))
                    emit(event="douyu", kind=int.from_bytes(frame[8:10], "little"), items=items,
                         nul=frame[-1:] == b"\0", lengths_equal=frame[0:4] == frame[4:8])
                    if items.get("type") == "loginreq":
                        await socket.send(douyu_frame(stt(type="loginres", userid="0", roomgroup="0", pg="0",
                                                          sessionid="0", username="", nickname="", live_stat="0")))
                    elif items.get("type") == "joingroup":
                        self.douyu.add(member)
                        if self.demo:
                            asyncio.ensure_future(self.demo_douyu(member, items.get("rid", "")))
                    elif items.get("type") == "mrkl":
                        await socket.send(douyu_frame(stt(type="mrkl")))
        except websockets.ConnectionClosed:
            pass
        finally:
            self.douyu.discard(member)
            emit(event="disconnected", transport="douyu")

    # --- commands ---------------------------------------------------------
    async def broadcast(self, members, data):
        for send, _ in list(members):
            try:
                await send(data)
            except Exception:
                pass

    async def command(self, c):
        what = c.get("do")
        if what == "danmu":
            self.next_id += 1
            command = danmu_command(c.get("user", "观众"), c["text"], c.get("uid", 0),
                                    c.get("id", "msg%d" % self.next_id), c.get("cmd", "DANMU_MSG"))
            one = packet(0, 5, json.dumps(command, ensure_ascii=False))
            await self.broadcast(self.bilibili, bundle([one]) if c.get("bundle") else one)
        elif what == "ban":
            command = {"cmd": "ROOM_BLOCK_MSG", "data": {"dmscore": 30, "operator": 2, "uid": c["uid"],
                                                         "uname": c["uname"]}, "uid": str(c["uid"]), "uname": c["uname"]}
            await self.broadcast(self.bilibili, packet(0, 5, json.dumps(command, ensure_ascii=False)))
        elif what == "flood":
            # `count` danmu in bundles of `per`, as fast as the connection takes them.
            count = c["count"]
            for message in bilibili_flood(count, c.get("per", 50), c.get("prefix", "flood")):
                await self.broadcast(self.bilibili, message)
                await asyncio.sleep(0)  # the other connections' heartbeats are answered meanwhile
            emit(event="flooded", count=count)
        elif what == "raw":
            await self.broadcast(self.bilibili, bytes.fromhex(c["hex"]))
        elif what == "raw_bundle":
            inner = packet(0, 5, json.dumps(danmu_command("观众", "包里的", 0, "n1"), ensure_ascii=False))
            kind = c["kind"]
            if kind == "bomb":
                data = packet(2, 5, zlib.compress(b"\0" * (9 << 20)))
            elif kind == "nested":
                data = bundle([bundle([inner])])
            elif kind == "checksum":
                broken = bytearray(zlib.compress(inner))
                broken[-1] ^= 1
                data = packet(2, 5, bytes(broken))
            else:
                data = packet(2, 5, b"\x78\x9c" + b"\xff" * 20 + b"\0\0\0\0")
            await self.broadcast(self.bilibili, data)
        elif what == "hosts":
            self.hosts = c["list"]
        elif what == "answer":
            self.answers.setdefault(c["path"], []).append(c)
        elif what == "auth_reply":
            self.auth_replies.append(c["reply"])
        elif what == "login_buvid":
            self.login_buvid = c["buvid"]
        elif what in ("douyu_chat", "douyu_chats"):
            # One chatmsg (split over two messages at byte "split" when
            # given), or several in one message.
            frames = b"".join(douyu_frame(stt(type="chatmsg", rid=one.get("rid", ""), uid=one.get("uid", "1"),
                                              nn=one["nn"], txt=one["txt"], cid=one.get("cid", "c"), level="1"))
                              for one in (c["chats"] if what == "douyu_chats" else [c]))
            split = c.get("split")
            for piece in ([frames[:split], frames[split:]] if split else [frames]):
                await self.broadcast(self.douyu, piece)
        elif what == "douyu_flood":
            count = c["count"]
            for message in douyu_flood(count, c.get("per", 50), c.get("prefix", "flood"), c["rid"]):
                await self.broadcast(self.douyu, message)
                await asyncio.sleep(0)
            emit(event="flooded", count=count)
        elif what == "prepare_flood":
            # A flood made before it is sent, so sending it measures the
            # client rather than this server: `count` danmu, `per` a message.
            count, per, prefix = c["count"], c.get("per", 100), c.get("prefix", "flood")
            if c["room"] == "douyu":
                self.prepared["douyu"] = list(douyu_flood(count, per, prefix, c["rid"]))
            else:
                self.prepared["bilibili"] = list(bilibili_flood(count, per, prefix))
        elif what == "send_flood":
            members = self.douyu if c["room"] == "douyu" else self.bilibili
            for message in self.prepared.pop(c["room"]):
                await self.broadcast(members, message)
        elif what == "douyu_raw":
            for piece in c["messages"]:
                await self.broadcast(self.douyu, bytes.fromhex(piece))
        emit(event="done", do=what)

    async def demo_bilibili(self, member):
        lines = [("折***", "主播好！"), ("小***", "这个弹幕从 B 站来 🎉"), ("夜***", "哈哈哈哈哈"), ("阿***", "前方高能"),
                 ("星***", "打卡 第 1 天"), ("风***", "666666")]
        for n in range(100000):
            if member not in self.bilibili:
                return
            user, text = lines[n % len(lines)]
            await member[0](packet(0, 5, json.dumps(danmu_command(user, text, 0, "demo%d" % n), ensure_ascii=False)))
            await asyncio.sleep(0.7)

    async def demo_douyu(self, member, rid):
        lines = [("鱼丸", "斗鱼的弹幕来了 🐟"), ("火箭", "主播加油"), ("路人", "哈哈哈"), ("老粉", "签到")]
        for n in range(100000):
            if member not in self.douyu:
                return
            nn, txt = lines[n % len(lines)]
            await member[0](douyu_frame(stt(type="chatmsg", rid=rid, uid=str(n), nn=nn, txt=txt, cid="d%d" % n)))
            await asyncio.sleep(0.7)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--https-port", type=int, default=443)
    parser.add_argument("--tcp-port", type=int, default=2243)
    parser.add_argument("--douyu-port", type=int, default=8506)
    parser.add_argument("--demo", action="store_true")
    args = parser.parse_args()
    logging.getLogger("websockets").setLevel(logging.CRITICAL)
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(args.cert, args.key)
    rooms = Rooms(args.demo)
    options = dict(ssl=tls, compression=None, max_size=4 << 20, ping_interval=None)
    async with websockets.serve(rooms.wss, "127.0.0.1", args.https_port, process_request=rooms.api, **options), \
            websockets.serve(rooms.douyu_socket, "127.0.0.1", args.douyu_port, **options):
        tcp = await asyncio.start_server(rooms.tcp, "127.0.0.1", args.tcp_port)
        emit(event="ready", mixin_key=MIXIN_KEY)
        loop = asyncio.get_running_loop()
        queue = asyncio.Queue()

        def read_commands():
            for line in sys.stdin:
                loop.call_soon_threadsafe(queue.put_nowait, line)
            # A demo serves until it is terminated; a test's servers end
            # with their input.
            if not args.demo:
                loop.call_soon_threadsafe(queue.put_nowait, None)
        loop.run_in_executor(None, read_commands)
        while True:
            line = await queue.get()
            if line is None:
                break
            if line.strip():
                await rooms.command(json.loads(line))
        tcp.close()
    os._exit(0)


asyncio.run(main())
