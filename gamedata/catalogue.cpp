/*
 * Builds the fixed tables of items, skills, shop goods, pill recipes and companions. Each function
 * holds its table in a local static that a lambda fills on the first call, and later calls return
 * a reference to that same vector. Rows are appended in the order written and known by position,
 * so a new row belongs at the end: inserting or removing one earlier renumbers all the rows after
 * it. The tables are also tied to each other by position, since a recipe counts herbs by their
 * item index.
 */
#include "gamedata/catalogue.h"

#include <utility>

namespace gamedata {

const std::vector<wupin_gouzao>& items() {
  // The language runs this initialiser once and makes other threads that arrive meanwhile wait, so
  // the first call needs no lock.
  static const std::vector<wupin_gouzao> table = [] {
    std::vector<wupin_gouzao> t;
    // The three texts share one type, so swapping two of them in a row below still compiles.
    auto add = [&t](const char* name, const char* shuoming, const char* pic, int32_t jiage,
                    int32_t leixing) {
      wupin_gouzao w;
      w.name = name;
      w.shuoming = shuoming;
      w.pic = pic;
      w.jiage = jiage;
      w.leixing = leixing;
      t.push_back(std::move(w));
    };
    add("灵石", "可以用来交易的货币.", "lingshi", 0, 0);
    add("玄铁", "制作武器的必备材料.", "xuantie", 1, 0);
    add("杖*图纸", "制作武器*杖的图纸.", "zhang", 100, 2);
    add("剑*图纸", "制作武器*剑的图纸.", "jian", 100, 2);
    // Items 4 to 7, the herbs that df1 to df4 of a recipe count. These four rows must keep both
    // their place and their order.
    add("通心草", "炼丹的材料.", "tongxincao", 0, 0);
    add("龙灵果", "炼丹的材料.", "longlingguo", 0, 0);
    add("万年参", "炼丹的材料.", "wannianshen", 0, 0);
    add("彼岸花", "炼丹的材料.", "bianhua", 0, 0);
    add("女娲石", "炼制转生武器的必须材料!", "nvwashi", 100, 0);
    add("天灵珠", "炼制法宝的材料!", "tianlingzhu", 100, 3);
    add("勾玉", "用制作来皮肤的材料!", "gouyu", 100, 3);
    add("玄冰石", "用来升级灵池!", "xuanbingshi", 100, 0);
    add("增元丹", "使用后可以获得(玩家等级*300*丹药评级)的修为.", "zengyuan", 100, 1);
    add("凝气丹", "使用后可以增加(15%*丹药评级)的修炼速度.", "juqi", 100, 1);
    add("寂灭丹", "使用后可以增加10%的渡劫概率.", "dujie", 100, 0);
    add("炼器丹", "用来提升级宝的材料.", "lianqi", 100, 0);
    add("法宝碎片", "用来升级法宝的材料.", "suipian", 100, 0);
    add("甲*图纸", "制作武器*甲的图纸.", "jia", 100, 2);
    add("求援丹", "请求一位玩家帮自己打秘境.", "qiuyuan", 100, 0);
    return t;
  }();
  return table;
}

const std::vector<jineng_gouzao>& skills() {
  static const std::vector<jineng_gouzao> table = [] {
    std::vector<jineng_gouzao> t;
    auto add = [&t](const char* name, const char* shuoming, const char* pic, int32_t nq, float lq,
                    int32_t maxJie) {
      jineng_gouzao j;
      j.name = name;
      j.shuoming = shuoming;
      j.pic = pic;
      j.nq = nq;
      j.lq = lq;
      j.maxJie = maxJie;
      t.push_back(std::move(j));
    };
    // The formula is display text that nothing here evaluates. As worded, level 5 gives 1 + 0.1 *
    // 5 = 1.5 times 法强.
    add("神罚", "对敌方造成[法强*(1+0.1*技能等级)]的伤害.", "dx", 30, 3, 10);
    add("强击", "对敌方造成[物攻*(1+0.1*技能等级)]的伤害.", "qj", 30, 3, 8);
    add("复苏", "恢复全部友军[已损失生命值*0.01*技能等级]的血量.", "sh", 30, 15, 4);
    add("神术", "造成敌方[已损失生命值*0.04*技能等级]的伤害.", "shu", 60, 5, 4);
    add("强盾", "全部友军能抵挡对方[防御*(0.1*技能等级)]的普攻伤害.", "fadun", 10, 20, 4);
    add("勇气", "对敌方造成[双防*(0.1*技能等级)]的真实伤害.", "yongqi", 30, 3, 4);
    // The five rows from here to 双防 have 0 for both nq and lq.
    add("弑火", "普攻带[法强*(0.02*技能等级)]的真伤.", "shihuo", 0, 0, 10);
    add("青囊", "血量增加:0.01*技能等级(被动)", "qingnang", 0, 0, 10);
    add("蛮击", "攻击增加:0.01*技能等级(被动)", "manji", 0, 0, 10);
    add("法击", "法强增加:0.01*技能等级(被动)", "faji", 0, 0, 10);
    add("双防", "双防增加:0.01*技能等级(被动)", "shuangfang", 0, 0, 10);
    add("道击", "每次释放增加0.005*技能等级的攻击.", "daoji", 20, 30, 10);
    add("元击", "每次释放增加0.005*技能等级的法强.", "yuanji", 20, 30, 10);
    add("灵御", "每次释放增加0.005*技能等级的双防.", "lingyu", 20, 30, 10);
    return t;
  }();
  return table;
}

const std::vector<lm_sd_gouzao>& sect_goods() {
  static const std::vector<lm_sd_gouzao> table = [] {
    std::vector<lm_sd_gouzao> t;
    // Gives {0, 3000} to {5, 3000}, so sid equals the row's index.
    for (int32_t r = 0; r < 6; ++r) t.push_back(lm_sd_gouzao{r, 3000});
    return t;
  }();
  return table;
}

const std::vector<hd_sd>& event_goods() {
  static const std::vector<hd_sd> table = [] {
    std::vector<hd_sd> t;
    auto add = [&t](const char* name, const char* pic, const char* miaoshu1, int32_t sl) {
      hd_sd h;
      h.name = name;
      h.pic = pic;
      h.sl = sl;
      h.miaoshu1 = miaoshu1;
      t.push_back(std::move(h));
    };
    add("修为", "xiuwei", "灵石购买10%当前等级修为.", 10000);
    add("仙主*杖", "zhang", "灵石购买一张仙主*杖图纸.", 2500);
    add("仙主*剑", "jian", "灵石购买一张仙主*剑图纸.", 2500);
    add("仙主*甲", "jia", "灵石购买一张仙主*甲图纸.", 2500);
    add("女娲石", "nvwashi", "灵石购买女娲石X1000", 50000);
    add("勾玉", "gouyu", "灵石购买勾玉X10", 10000);
    add("天灵珠", "tianlingzhu", "灵石购买天灵珠X10", 10000);
    add("玄冰石", "xuanbingshi", "灵石购买玄冰石X10", 100000);
    return t;
  }();
  return table;
}

const std::vector<danyao>& pills() {
  static const std::vector<danyao> table = [] {
    std::vector<danyao> t;
    auto add = [&t](const char* name, const char* pic, const char* miaoshu, int32_t df) {
      danyao d;
      d.name = name;
      d.miaoshu = miaoshu;
      d.pic = pic;
      // One number serves all four herbs: 1200 means 1200 of each, 4800 herbs for one pill.
      d.df1 = d.df2 = d.df3 = d.df4 = df;
      t.push_back(std::move(d));
    };
    // A recipe's index is not its item index. Recipes 0 to 3 are items 12 to 15, but 求援丹 is recipe
    // 4 and item 18.
    add("增元丹", "zengyuan", "使用后可以获得(1000*丹药评级)的修为.", 1200);
    add("凝气丹", "juqi", "使用后可以增加(10%*丹药评级)的修炼速度.", 1200);
    add("寂灭丹", "dujie", "使用后可以增加10%的渡劫概率.", 2400);
    add("炼器丹", "lianqi", "用来提升法宝的材料.", 1200);
    add("求援丹", "qiuyuan", "请求一位玩家帮自己打秘境.", 1200);
    return t;
  }();
  return table;
}

const std::vector<xianlv>& companions() {
  static const std::vector<xianlv> table = [] {
    std::vector<xianlv> t;
    auto add = [&t](const char* name, const char* pic, const char* miaoshu) {
      // Filled by position in the order the struct declares its fields, not the order of add's
      // parameters. All three are strings, so reordering the struct would swap texts without a
      // compile error.
      t.push_back(xianlv{name, miaoshu, pic});
    };
    // Adjacent literals join into one string with nothing between them, so the line break does not
    // show in the text.
    add("初瑶", "chuyao",
        "连云山庄的小姐,从小痴迷修仙,奈何天赋一般,对修仙高手很是仰慕,到达化神境界可以获得初瑶的"
        "好感.");
    add("红玉", "hongyu",
        "青丘狐族的后裔,性情刚烈,爱憎分明,游历人间时曾被一位剑修所救,从此一心寻找那人的踪迹.");
    add("佳琳", "jialin",
        "魔界幽冥宫的大小姐,与妹妹佳莹争夺宫主之位多年,手段狠辣,却对真心待她之人格外温柔.");
    add("佳莹", "jiaying",
        "魔界幽冥宫的二小姐,处处与姐姐佳琳针锋相对,表面娇憨可爱,心思却深不可测.");
    add("灵韵", "linyun", "天音阁的琴修弟子,一曲清音可安神定魄,性子恬淡,只愿与知音之人共赏山水.");
    add("水妍", "shuiyan", "东海龙宫的侍女,偷偷离开龙宫来到人间,天真烂漫,对世间的一切都充满好奇.");
    add("万姝", "wanshu",
        "万家庄的长女,家族山庄一夜之间被仇敌焚毁,她带着妹妹万奕拼死逃出,立誓修成大道重振家门.");
    add("万奕", "wanyi",
        "万家庄的幼女,与姐姐万姝一同逃出被毁的山庄,性子柔弱却心地善良,常在夜里思念爹娘.");
    add("襄铃", "xiangling", "药王谷的采药女,自幼与百草为伴,医术高明,常独自深入险地寻找灵药.");
    add("月言", "yueyan",
        "广寒宫的守月人,清冷孤傲,不喜言语,千百年来独守月宫,只盼有人陪她看一次人间烟火.");
    return t;
  }();
  return table;
}

}  // namespace gamedata
