"""One XMPP user in one room, for the tests: a stranger, or the user's own
second client. Run with Debian's /usr/bin/python3 (python3-slixmpp).

    xmpp_participant.py PORT JID PASSWORD ROOM NICK

Prints "joined" once in the room and "said NICK<TAB>BODY" for every live line
of the room (history is not asked for); reads "say TEXT" lines from stdin.
"""
import asyncio
import sys

import slixmpp


class Participant(slixmpp.ClientXMPP):
    def __init__(self, jid, password, room, nick):
        super().__init__(jid, password)
        self.room = room
        self.nick = nick
        self.register_plugin("xep_0045")
        self.register_plugin("xep_0203")
        # The test's server has no TLS: its 127.0.0.1 never leaves the machine.
        self["feature_mechanisms"].unencrypted_plain = True
        self.add_event_handler("session_start", self.start)
        self.add_event_handler("groupchat_message", self.said)
        self.add_event_handler("muc::%s::got_online" % room, self.online)
        self.add_event_handler("disconnected", lambda _: sys.exit(3))
        self.joined = False

    async def start(self, _):
        self.send_presence()
        self.plugin["xep_0045"].join_muc(self.room, self.nick, maxhistory="0")
        asyncio.get_event_loop().add_reader(sys.stdin, self.typed)

    def online(self, presence):
        if not self.joined and presence["muc"]["nick"] == self.nick:
            self.joined = True
            print("joined", flush=True)

    def said(self, msg):
        if msg["delay"]["stamp"] is not None:
            return
        body = msg["body"].replace("\n", " ")
        print("said %s\t%s" % (msg["mucnick"], body), flush=True)

    def typed(self):
        line = sys.stdin.readline()
        if not line:
            self.disconnect()
            return
        if line.startswith("say "):
            self.send_message(mto=self.room, mbody=line[4:].rstrip("\n"), mtype="groupchat")


def main():
    port, jid, password, room, nick = sys.argv[1:6]
    xmpp = Participant(jid, password, room, nick)
    xmpp.connect(("127.0.0.1", int(port)), disable_starttls=True, force_starttls=False)
    xmpp.process(forever=False)


if __name__ == "__main__":
    main()
