#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into tests/fuzz/corpus/<target>/.

The seeds are messages as the reference server and the client really send them (captured from
a session against the server), plus one message of every inbound and every request keyword in
the shapes the protocol uses (plain numbers, records split on '[', lists split on ']' and '^').
Run it again after a keyword or a message form changes; the fuzzers take it from there.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# What the server sent in one session: login, the login chain, a cycle, a quest, a rename, a
# portrait, chat and a notice.
SERVER_SAID = [
    "login|0123456789abcdef0123456789abcdef|修士1|1|1|0|0",
    "getwupin|1[0[1000[0|2[1[100[0|3[12[3[1|4[14[1[0",
    "getwuqi|0",
    "getjineng|0[1[1[1|1",
    "getpifu|5[1[1[青衫|1",
    "zhuxian|初入仙途|静心打坐,完成一次修炼.|0/1",
    "lixian|0|0|0|0|0|0|0|0",
    "lixian|0|0|0|0|1250.10|12500|0|0",
    "xiulian|10|10|0",
    "jingjie|2",
    "bushi",
    "wupin_add2|0|100|0",
    "wupin_add|5[13[1[2",
    "xinxi|完成主线【初入仙途】,获得灵石X100",
    "xinxi|<color=#ff0000>红</color>",
    "zhuxian|引气入体|修为突破至凡人二阶.|1/2",
    "change_name|道友",
    "touxiang_xz|3",
    "chat|道友|你好＜b＞|1",
    "xinxi|此功能尚未开放",
    "fabaoXl|12",
]

# What the client sends in the same session (the credential is "pw", the player id 1).
CLIENT_SAID = [
    "login|12345678|1.2",
    "login2|12345678|1.2",
    "getwuqi|||pw|1",
    "getjineng|||pw|1",
    "getpifu|||pw|1",
    "zhuxian|||pw|1",
    "lixian|||pw|1",
    "xiulian||pw|1",
    "change_name|道友|pw|1",
    "touxiang_xz|3|pw|1",
    "lt_send|你好|pw|1",
]

REQUEST_KEYWORDS = "login login2 xiulian change_name touxiang_xz zhuxian lixian linggen_get linggen_send shuxing_get dujie_send addxl_get zhuansheng_get liji_zhuansheng qiandao renwu_lingqu get_zengyi zengyi_sx get_lingchi shengji_lingchi sousuo_xianfu hdsd_goumai get_zhekou shuaxin_zhekou liulian getwuqi wuqi_xianqing suoding_send xilian chuan_xie dazao_zhuansheng getjineng jineng_send jineng_shiyong jineng_shengji get_tian zt_send shouhuo liandan_send get_liandan get_fabao fabao_xq fabao_cn chuandai_fabao getpifu pifu_dianji pifu_chuanxie pifu_cname tunshi get_tunshi dele_tunshi shiyong wupin_chushou wuqi_chushou wuqi_duanzao dazao dazao_fb fabao_shengji fabao_fenjie shengji_sx shuaxin_pf xingxiang_sx fenjie_pifu xuexi_jineng chongzhi_jineng xianmeng_get chuangjian_xianmeng jiaru_xianmeng lmxq_get tuichu_xm get_xm_fb xm_jn_xuexi lt_send daolv_get daolv_xq jiaotan songli duxiu paiyoujienan shuangxiu paihang youjian_get lingqu_youjian getmijing mijing_chushi xinmobat jjc_get pipei_battle tuoguan mojieBoss_get mojie_cjroom tuichu_cjroom jinru_mjroom mojiebat send_mjlevel qiuyuan_ph lmfb_bat ".split()


def inbound_keywords():
    text = open(os.path.join(ROOT, "src", "core", "dispatch.cpp"), encoding="utf-8").read()
    body = text[text.index("kInboundKeywords"):]
    body = body[: body.index(";")]
    return re.findall(r'"([A-Za-z0-9_]+)"', body)


def shapes(keyword):
    """A keyword in the shapes the protocol's messages take."""
    return [
        keyword,
        keyword + "|1",
        keyword + "|0|1|2|3|4|5|6|7|8|9",
        keyword + "|-1|0|1|2",
        keyword + "|1[2[3[4|5[6[7[8|2",
        keyword + "|1[2[3[4[5[6[7[8[9[10|1",
        keyword + "|1]2]3]4|5]6]7]8",
        keyword + "|1^2^3|4^5^6",
        keyword + "|名字|文字|1|0.5",
    ]


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    stream = "".join(m + ";" for m in SERVER_SAID).encode()
    requests = "".join(m + ";" for m in CLIENT_SAID).encode()
    # Framers: the first byte picks how the stream is cut into reads.
    for cut in (0, 1, 3, 7, 64):
        write("client_framer", "session-cut%d" % cut, bytes([cut]) + stream)
        write("server_framer", "session-cut%d" % cut, bytes([cut]) + requests)
    write("client_framer", "split-utf8", bytes([2]) + "chat|甲|道友请留步|1;;xinxi|\xff\xfe;".encode("utf-8", "surrogateescape"))
    write("server_framer", "empty-and-tail", bytes([5]) + b";;;login|1|1.2;xiulian|")

    # Client dispatch: one message per fixed step.
    write("client_dispatch", "session", stream)
    for k in inbound_keywords():
        write("client_dispatch", "kw-" + k, "".join(m + ";" for m in shapes(k)).encode())

    # Server game: "@" is a message on connection 0, "A" on connection 1, "D" moves the clock,
    # "H" replaces connection 0, "L" saves.
    login = "@login|12345678|1.2\nAlogin|87654321|1.2\n"
    write("server_game", "session",
          (login + "".join("@" + m + "\nD5000\n" for m in CLIENT_SAID[2:]) + "H\nL\n").encode())
    for k in REQUEST_KEYWORDS:
        own = ["", "1", "0|1", "-1", "1[2", "名字"]
        lines = "".join("@%s|%s|pw|1\n" % (k, o) for o in own)
        write("server_game", "kw-" + k, (login + lines + "D4600\n" + lines).encode())
    return 0


if __name__ == "__main__":
    sys.exit(main())
