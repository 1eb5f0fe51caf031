// The main window's form definition: every component with its parent, captions, items, defaults,
// initial states and event links, in creation order (a parent before its children). Texts are the
// window's own, trailing blanks included; the geometry is this program's.
#include <algorithm>
#include <span>
#include <vector>

#include "console/images.h"
#include "console/main_form.h"
#include "platform/components/form_table.h"
#include "platform/components/graphics.h"
#include "platform/gdi/bmp_file.h"

namespace console {
namespace {

using pc::ComponentDef;

// The alarm-link choices: the item index is a bit set (1 high temperature, 2 low temperature, 4 high
// humidity, 8 low humidity).
// clang-format off
#define THC_ALARM_LINKS                                                                                       \
  "无", "高温", "低温", "高温+低温", "高湿", "高湿+高温", "低温+高湿", "高温+低温+高湿", "低湿", "高温+低湿", \
      "低温+低湿", "高温+低温+低湿", "高湿+低湿", "高湿+低湿+高温", "高湿+低湿+低温", "高湿+低湿+高温+低温"

// Holds the main window as data and builds it. BuildMainForm registers the component classes,
// hands kForm and a table of named handlers to pc::BuildForm, then looks components up by name to
// fill the pointers of Tform1. The steps after that work through those pointers: status bar
// panels, dates, icon, images and glyphs. Names tie the tables to the code, so a renamed component
// must change in kForm, in the form's members and in kGlyphs together. A lookup that fails throws
// pc::EComponentError out of BuildMainForm. In kForm an empty parent puts a component directly
// under the form.
const ComponentDef kForm[] = {
    {"form1", "", "",
     {{"Caption", kWindowTitle}, {"BorderStyle", "bsSingle"}, {"Color", "16777215"}, {"Width", "926"},
      {"Height", "628"}, {"Position", "poScreenCenter"}},
     {},
     {{"OnCreate", "FormCreate"}}},

    // ---- left column: navigation and the port group ----
    {"Panel1", "TPanel", "", {{"Left", "0"}, {"Top", "0"}, {"Width", "150"}, {"Height", "578"}, {"Color", "16777215"}}},
    {"Image2", "TImage", "Panel1", {{"Left", "8"}, {"Top", "40"}, {"Width", "32"}, {"Height", "32"}}, {}, {{"OnClick", "Image2Click"}}},
    {"Label8", "TLabel", "Panel1", {{"Caption", "记录文件  "}, {"Left", "46"}, {"Top", "50"}}, {}, {{"OnClick", "Label8Click"}}},
    {"BitBtn9", "TBitBtn", "Panel1", {{"Caption", "参数设置"}, {"Left", "10"}, {"Top", "84"}, {"Width", "130"}, {"Height", "36"}}, {}, {{"OnClick", "BitBtn9Click"}}},
    {"BitBtn11", "TBitBtn", "Panel1", {{"Caption", "历史记录"}, {"Left", "10"}, {"Top", "126"}, {"Width", "130"}, {"Height", "36"}}, {}, {{"OnClick", "BitBtn11Click"}}},
    {"BitBtn10", "TBitBtn", "Panel1", {{"Caption", "告警记录"}, {"Left", "10"}, {"Top", "168"}, {"Width", "130"}, {"Height", "36"}}, {}, {{"OnClick", "BitBtn10Click"}}},
    {"ToolBar1", "TToolBar", "Panel1", {{"Left", "0"}, {"Top", "0"}, {"Width", "130"}, {"Height", "36"}, {"ShowCaptions", "True"}}},
    {"ToolButton1", "TToolButton", "ToolBar1", {{"Caption", " 连接 "}, {"ImageIndex", "0"}, {"Style", "tbsDropDown"}}, {}, {{"OnClick", "ToolButton1Click"}}},
    {"BitBtn22", "TBitBtn", "Panel1", {{"Caption", "TF卡导出"}, {"Left", "10"}, {"Top", "210"}, {"Width", "130"}, {"Height", "36"}}, {}, {{"OnClick", "BitBtn22Click"}}},
    {"GroupBox3", "TGroupBox", "Panel1", {{"Caption", "串口参数 "}, {"Left", "4"}, {"Top", "268"}, {"Width", "142"}, {"Height", "240"}, {"Visible", "False"}}},
    {"ComboBox6", "TComboBox", "GroupBox3", {{"Left", "8"}, {"Top", "20"}, {"Width", "126"}, {"Style", "csDropDown"}, {"Text", "COM1"}},
     {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"}},
    {"ComboBox7", "TComboBox", "GroupBox3", {{"Left", "8"}, {"Top", "50"}, {"Width", "126"}, {"Style", "csDropDown"}, {"ItemIndex", "3"}},
     {"9600", "19200", "115200", "1000000"}},
    {"ComboBox8", "TComboBox", "GroupBox3", {{"Left", "8"}, {"Top", "80"}, {"Width", "126"}, {"Style", "csDropDownList"}, {"ItemIndex", "0"}, {"Visible", "False"}},
     {"N 8 1", "E 8 1", "O 8 1"}},
    {"BitBtn2", "TBitBtn", "GroupBox3", {{"Caption", "连接"}, {"Left", "8"}, {"Top", "110"}, {"Width", "60"}, {"Height", "26"}}, {}, {{"OnClick", "BitBtn2Click"}}},
    {"BitBtn3", "TBitBtn", "GroupBox3", {{"Caption", "断开"}, {"Left", "74"}, {"Top", "110"}, {"Width", "60"}, {"Height", "26"}}, {}, {{"OnClick", "BitBtn3Click"}}},
    {"BitBtn37", "TBitBtn", "GroupBox3", {{"Caption", "查ID"}, {"Left", "8"}, {"Top", "142"}, {"Width", "60"}, {"Height", "26"}}, {}, {{"OnClick", "BitBtn37Click"}}},
    {"LabeledEdit14", "TLabeledEdit", "GroupBox3", {{"Left", "8"}, {"Top", "196"}, {"Width", "126"}, {"Height", "21"}, {"Text", "1"}}},

    // ---- right column: help and quick settings ----
    {"Panel3", "TPanel", "", {{"Left", "770"}, {"Top", "0"}, {"Width", "150"}, {"Height", "578"}, {"Color", "16777215"}}},
    {"Image1", "TImage", "Panel3", {{"Left", "8"}, {"Top", "8"}, {"Width", "32"}, {"Height", "32"}}, {}, {{"OnClick", "Image1Click"}}},
    {"lbl1", "TLabel", "Panel3", {{"Caption", "帮助 "}, {"Left", "46"}, {"Top", "18"}}, {}, {{"OnClick", "lbl1Click"}}},
    {"GroupBox14", "TGroupBox", "Panel3", {{"Caption", "快捷设置"}, {"Left", "4"}, {"Top", "56"}, {"Width", "142"}, {"Height", "196"}}},
    {"BitBtn41", "TBitBtn", "GroupBox14", {{"Caption", "开记录"}, {"Left", "10"}, {"Top", "20"}, {"Width", "122"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn41Click"}}},
    {"BitBtn42", "TBitBtn", "GroupBox14", {{"Caption", "关记录"}, {"Left", "10"}, {"Top", "54"}, {"Width", "122"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn42Click"}}},
    {"BitBtn43", "TBitBtn", "GroupBox14", {{"Caption", "开报警"}, {"Left", "10"}, {"Top", "88"}, {"Width", "122"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn43Click"}}},
    {"BitBtn44", "TBitBtn", "GroupBox14", {{"Caption", "关报警"}, {"Left", "10"}, {"Top", "122"}, {"Width", "122"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn44Click"}}},
    {"BitBtn33", "TBitBtn", "GroupBox14", {{"Caption", "清记录"}, {"Left", "10"}, {"Top", "156"}, {"Width", "122"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn33Click"}}},
    {"GroupBox7", "TGroupBox", "Panel3", {{"Caption", "节能设置"}, {"Left", "4"}, {"Top", "260"}, {"Width", "142"}, {"Height", "128"}}},
    {"BitBtn12", "TBitBtn", "GroupBox7", {{"Caption", "休眠模式"}, {"Left", "10"}, {"Top", "20"}, {"Width", "122"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn12Click"}}},
    {"BitBtn23", "TBitBtn", "GroupBox7", {{"Caption", "实时显示"}, {"Left", "10"}, {"Top", "54"}, {"Width", "122"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn23Click"}}},
    {"BitBtn49", "TBitBtn", "GroupBox7", {{"Caption", "高级"}, {"Left", "10"}, {"Top", "88"}, {"Width", "122"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn49Click"}}},

    // ---- parameter panel ----
    {"Panel2", "TPanel", "", {{"Left", "150"}, {"Top", "0"}, {"Width", "620"}, {"Height", "578"}, {"Visible", "False"}}},
    {"GroupBox1", "TGroupBox", "Panel2", {{"Caption", "测量"}, {"Left", "8"}, {"Top", "4"}, {"Width", "604"}, {"Height", "100"}}},
    {"LabeledEdit1", "TLabeledEdit", "GroupBox1", {{"EditLabel.Caption", " 温度  "}, {"Left", "10"}, {"Top", "36"}, {"Width", "80"}, {"Height", "21"}, {"ReadOnly", "True"}}},
    {"Label18", "TLabel", "GroupBox1", {{"Caption", "℃"}, {"Left", "94"}, {"Top", "40"}}},
    {"LabeledEdit2", "TLabeledEdit", "GroupBox1", {{"EditLabel.Caption", "湿度   "}, {"Left", "130"}, {"Top", "36"}, {"Width", "80"}, {"Height", "21"}, {"ReadOnly", "True"}}},
    {"Label19", "TLabel", "GroupBox1", {{"Caption", "rh%"}, {"Left", "214"}, {"Top", "40"}}},
    {"LabeledEdit3", "TLabeledEdit", "GroupBox1", {{"EditLabel.Caption", "露点  "}, {"Left", "250"}, {"Top", "36"}, {"Width", "80"}, {"Height", "21"}, {"ReadOnly", "True"}}},
    {"Label20", "TLabel", "GroupBox1", {{"Caption", "℃"}, {"Left", "334"}, {"Top", "40"}}},
    {"LabeledEdit4", "TLabeledEdit", "GroupBox1", {{"EditLabel.Caption", "DO1"}, {"Left", "10"}, {"Top", "76"}, {"Width", "60"}, {"Height", "21"}, {"ReadOnly", "True"}, {"Visible", "False"}}},
    {"LabeledEdit5", "TLabeledEdit", "GroupBox1", {{"EditLabel.Caption", "DO2"}, {"Left", "90"}, {"Top", "76"}, {"Width", "60"}, {"Height", "21"}, {"ReadOnly", "True"}, {"Visible", "False"}}},
    {"LabeledEdit6", "TLabeledEdit", "GroupBox1", {{"EditLabel.Caption", "告警状态   "}, {"Left", "370"}, {"Top", "36"}, {"Width", "110"}, {"Height", "21"}, {"ReadOnly", "True"}}},
    {"BitBtn1", "TBitBtn", "GroupBox1", {{"Caption", "读取"}, {"Left", "500"}, {"Top", "32"}, {"Width", "90"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn1Click"}}},

    {"GroupBox4", "TGroupBox", "Panel2", {{"Caption", "时间"}, {"Left", "8"}, {"Top", "108"}, {"Width", "604"}, {"Height", "100"}}},
    {"Edit1", "TEdit", "GroupBox4", {{"Left", "10"}, {"Top", "24"}, {"Width", "44"}, {"Height", "21"}, {"MaxLength", "4"}, {"Text", "2014"}}},
    {"Label21", "TLabel", "GroupBox4", {{"Caption", "年"}, {"Left", "56"}, {"Top", "28"}}},
    {"Edit2", "TEdit", "GroupBox4", {{"Left", "76"}, {"Top", "24"}, {"Width", "30"}, {"Height", "21"}, {"MaxLength", "2"}, {"Text", "04"}}},
    {"Label22", "TLabel", "GroupBox4", {{"Caption", "月"}, {"Left", "108"}, {"Top", "28"}}},
    {"Edit3", "TEdit", "GroupBox4", {{"Left", "128"}, {"Top", "24"}, {"Width", "30"}, {"Height", "21"}, {"MaxLength", "2"}, {"Text", "08"}}},
    {"Label23", "TLabel", "GroupBox4", {{"Caption", "日"}, {"Left", "160"}, {"Top", "28"}}},
    {"Edit4", "TEdit", "GroupBox4", {{"Left", "180"}, {"Top", "24"}, {"Width", "30"}, {"Height", "21"}, {"MaxLength", "2"}, {"Text", "12"}}},
    {"Label24", "TLabel", "GroupBox4", {{"Caption", "时"}, {"Left", "212"}, {"Top", "28"}}},
    {"Edit5", "TEdit", "GroupBox4", {{"Left", "232"}, {"Top", "24"}, {"Width", "30"}, {"Height", "21"}, {"MaxLength", "2"}, {"Text", "12"}}},
    {"Label25", "TLabel", "GroupBox4", {{"Caption", "分"}, {"Left", "264"}, {"Top", "28"}}},
    {"Edit6", "TEdit", "GroupBox4", {{"Left", "284"}, {"Top", "24"}, {"Width", "30"}, {"Height", "21"}, {"MaxLength", "2"}, {"Text", "12"}}},
    {"Label26", "TLabel", "GroupBox4", {{"Caption", "秒"}, {"Left", "316"}, {"Top", "28"}}},
    {"BitBtn6", "TBitBtn", "GroupBox4", {{"Caption", "读取时间"}, {"Left", "10"}, {"Top", "58"}, {"Width", "110"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn6Click"}}},
    {"BitBtn7", "TBitBtn", "GroupBox4", {{"Caption", "读取开始记录时间"}, {"Left", "126"}, {"Top", "58"}, {"Width", "140"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn7Click"}}},
    {"BitBtn8", "TBitBtn", "GroupBox4", {{"Caption", "校准时间"}, {"Left", "272"}, {"Top", "58"}, {"Width", "110"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn8Click"}}},
    {"BitBtn45", "TBitBtn", "GroupBox4", {{"Caption", "设置开始记录时间"}, {"Left", "388"}, {"Top", "58"}, {"Width", "140"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn45Click"}}},

    {"GroupBox2", "TGroupBox", "Panel2", {{"Caption", "参数设置"}, {"Left", "8"}, {"Top", "212"}, {"Width", "604"}, {"Height", "360"}}},
    {"LabeledEdit7", "TLabeledEdit", "GroupBox2", {{"EditLabel.Caption", "ID 号 "}, {"Left", "10"}, {"Top", "36"}, {"Width", "120"}, {"Height", "21"}, {"Text", "1"}}},
    {"Label9", "TLabel", "GroupBox2", {{"Caption", "波特率 "}, {"Left", "210"}, {"Top", "20"}}},
    {"ComboBox1", "TComboBox", "GroupBox2", {{"Left", "210"}, {"Top", "36"}, {"Width", "120"}, {"Style", "csDropDown"}, {"Text", "19200"}},
     {"9600", "19200", "115200", "1000000"}},
    {"ComboBox2", "TComboBox", "GroupBox2", {{"Left", "450"}, {"Top", "300"}, {"Width", "60"}, {"Style", "csDropDownList"}, {"ItemIndex", "0"}, {"Visible", "False"}},
     {"N 8 1", "E 8 1", "O 8 1"}},
    {"Label10", "TLabel", "GroupBox2", {{"Caption", "温度显示单位 "}, {"Left", "410"}, {"Top", "20"}}},
    {"ComboBox3", "TComboBox", "GroupBox2", {{"Left", "410"}, {"Top", "36"}, {"Width", "120"}, {"Style", "csDropDownList"}, {"ItemIndex", "0"}},
     {"摄氏", "华氏"}},
    {"LabeledEdit8", "TLabeledEdit", "GroupBox2", {{"EditLabel.Caption", "高温告警值     "}, {"Left", "10"}, {"Top", "86"}, {"Width", "120"}, {"Height", "21"}, {"Text", "35"}}},
    {"LabeledEdit9", "TLabeledEdit", "GroupBox2", {{"EditLabel.Caption", "低温告警值   "}, {"Left", "210"}, {"Top", "86"}, {"Width", "120"}, {"Height", "21"}, {"Text", "0"}}},
    {"LabeledEdit10", "TLabeledEdit", "GroupBox2", {{"EditLabel.Caption", "高湿告警值   "}, {"Left", "410"}, {"Top", "86"}, {"Width", "120"}, {"Height", "21"}, {"Text", "80"}}},
    {"LabeledEdit11", "TLabeledEdit", "GroupBox2", {{"EditLabel.Caption", "低湿告警值    "}, {"Left", "10"}, {"Top", "136"}, {"Width", "120"}, {"Height", "21"}, {"Text", "10"}}},
    {"LabeledEdit19", "TLabeledEdit", "GroupBox2", {{"EditLabel.Caption", "温度告警缓冲值    "}, {"Left", "450"}, {"Top", "300"}, {"Width", "60"}, {"Height", "21"}, {"Text", "0.1"}, {"Visible", "False"}}},
    {"LabeledEdit20", "TLabeledEdit", "GroupBox2", {{"EditLabel.Caption", "湿度告警缓冲值     "}, {"Left", "450"}, {"Top", "300"}, {"Width", "60"}, {"Height", "21"}, {"Text", "1"}, {"Visible", "False"}}},
    {"ComboBox11", "TComboBox", "GroupBox2", {{"Left", "450"}, {"Top", "300"}, {"Width", "60"}, {"Style", "csDropDownList"}, {"ItemIndex", "1"}, {"Visible", "False"}}, {"告警", "控制"}},
    {"ComboBox12", "TComboBox", "GroupBox2", {{"Left", "450"}, {"Top", "300"}, {"Width", "60"}, {"Style", "csDropDownList"}, {"ItemIndex", "0"}, {"Visible", "False"}}, {"告警", "控制"}},
    {"ComboBox4", "TComboBox", "GroupBox2", {{"Left", "450"}, {"Top", "300"}, {"Width", "60"}, {"Style", "csDropDownList"}, {"ItemIndex", "12"}, {"Visible", "False"}}, {THC_ALARM_LINKS}},
    {"Label11", "TLabel", "GroupBox2", {{"Caption", "告警关联 "}, {"Left", "210"}, {"Top", "120"}}},
    {"ComboBox5", "TComboBox", "GroupBox2", {{"Left", "210"}, {"Top", "136"}, {"Width", "160"}, {"Style", "csDropDownList"}, {"ItemIndex", "15"}}, {THC_ALARM_LINKS}},
    {"ComboBox9", "TComboBox", "GroupBox2", {{"Left", "450"}, {"Top", "300"}, {"Width", "60"}, {"Style", "csDropDownList"}, {"ItemIndex", "0"}, {"Visible", "False"}}, {"开", "合"}},
    {"ComboBox10", "TComboBox", "GroupBox2", {{"Left", "450"}, {"Top", "300"}, {"Width", "60"}, {"Style", "csDropDownList"}, {"ItemIndex", "0"}, {"Visible", "False"}}, {"开", "合"}},
    {"LabeledEdit21", "TLabeledEdit", "GroupBox2", {{"EditLabel.Caption", "用户密码  "}, {"Left", "410"}, {"Top", "136"}, {"Width", "120"}, {"Height", "21"}, {"Text", "0"}}},
    {"LabeledEdit22", "TLabeledEdit", "GroupBox2", {{"EditLabel.Caption", "记录间隔   "}, {"Left", "10"}, {"Top", "186"}, {"Width", "120"}, {"Height", "21"}, {"Text", "60"}}},
    {"Label7", "TLabel", "GroupBox2", {{"Caption", "分钟   "}, {"Left", "134"}, {"Top", "190"}}},
    {"LabeledEdit23", "TLabeledEdit", "GroupBox2", {{"EditLabel.Caption", "zigbee PID"}, {"Left", "450"}, {"Top", "300"}, {"Width", "60"}, {"Height", "21"}, {"Text", "1234"}, {"Visible", "False"}}},
    {"LabeledEdit24", "TLabeledEdit", "GroupBox2", {{"EditLabel.Caption", "zigbee信道  "}, {"Left", "450"}, {"Top", "300"}, {"Width", "60"}, {"Height", "21"}, {"Text", "20"}, {"Visible", "False"}}},
    {"LabeledEdit27", "TLabeledEdit", "GroupBox2", {{"EditLabel.Caption", "温度校准    "}, {"Left", "210"}, {"Top", "186"}, {"Width", "120"}, {"Height", "21"}, {"Text", "0"}, {"PasswordChar", "*"}}, {}, {{"OnDblClick", "LabeledEdit27DblClick"}}},
    {"LabeledEdit28", "TLabeledEdit", "GroupBox2", {{"EditLabel.Caption", "湿度校准   "}, {"Left", "410"}, {"Top", "186"}, {"Width", "120"}, {"Height", "21"}, {"Text", "0"}, {"PasswordChar", "*"}}, {}, {{"OnDblClick", "LabeledEdit28DblClick"}}},
    {"Label5", "TLabel", "GroupBox2", {{"Caption", "记录状态   "}, {"Left", "10"}, {"Top", "220"}}},
    {"ComboBox17", "TComboBox", "GroupBox2", {{"Left", "10"}, {"Top", "236"}, {"Width", "120"}, {"Style", "csDropDownList"}, {"ItemIndex", "1"}}, {"关", "开"}},
    {"Label6", "TLabel", "GroupBox2", {{"Caption", "告警输出 "}, {"Left", "210"}, {"Top", "220"}}},
    {"ComboBox18", "TComboBox", "GroupBox2", {{"Left", "210"}, {"Top", "236"}, {"Width", "120"}, {"Style", "csDropDown"}, {"Text", "关"}},
     {"关", "声报警", "光报警", "声光报警", "短声报警", "短光报警", "短声光报警"}},
    {"BitBtn4", "TBitBtn", "GroupBox2", {{"Caption", "读取参数"}, {"Left", "10"}, {"Top", "296"}, {"Width", "110"}, {"Height", "30"}}, {}, {{"OnClick", "BitBtn4Click"}}},
    {"BitBtn5", "TBitBtn", "GroupBox2", {{"Caption", "保存参数"}, {"Left", "130"}, {"Top", "296"}, {"Width", "110"}, {"Height", "30"}}, {}, {{"OnClick", "BitBtn5Click"}}},

    // ---- alarm panel ----
    {"Panel4", "TPanel", "", {{"Left", "150"}, {"Top", "0"}, {"Width", "620"}, {"Height", "578"}, {"Visible", "False"}}},
    {"GroupBox5", "TGroupBox", "Panel4", {{"Caption", "告警记录状态"}, {"Left", "8"}, {"Top", "4"}, {"Width", "604"}, {"Height", "84"}}},
    {"LabeledEdit12", "TLabeledEdit", "GroupBox5", {{"EditLabel.Caption", "总条数   "}, {"Left", "10"}, {"Top", "40"}, {"Width", "100"}, {"Height", "21"}, {"ReadOnly", "True"}}},
    {"LabeledEdit13", "TLabeledEdit", "GroupBox5", {{"EditLabel.Caption", "未读条数   "}, {"Left", "130"}, {"Top", "40"}, {"Width", "100"}, {"Height", "21"}, {"MaxLength", "4"}}},
    {"BitBtn13", "TBitBtn", "GroupBox5", {{"Caption", "查询"}, {"Left", "260"}, {"Top", "36"}, {"Width", "80"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn13Click"}}},
    {"BitBtn14", "TBitBtn", "GroupBox5", {{"Caption", "重设未读"}, {"Left", "350"}, {"Top", "36"}, {"Width", "80"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn14Click"}}},
    {"GroupBox6", "TGroupBox", "Panel4", {{"Caption", "告警记录数据"}, {"Left", "8"}, {"Top", "94"}, {"Width", "604"}, {"Height", "478"}}},
    {"ListBox1", "TListBox", "GroupBox6", {{"Left", "10"}, {"Top", "20"}, {"Width", "584"}, {"Height", "410"}}},
    {"BitBtn15", "TBitBtn", "GroupBox6", {{"Caption", "读取"}, {"Left", "10"}, {"Top", "440"}, {"Width", "80"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn15Click"}}},
    {"BitBtn16", "TBitBtn", "GroupBox6", {{"Caption", "清除显示"}, {"Left", "100"}, {"Top", "440"}, {"Width", "80"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn16Click"}}},
    {"CheckBox5", "TCheckBox", "GroupBox6", {{"Caption", "连续读取"}, {"Left", "200"}, {"Top", "444"}, {"Width", "90"}, {"Height", "20"}, {"Enabled", "False"}}, {}, {{"OnClick", "CheckBox5Click"}}},
    {"CheckBox11", "TCheckBox", "GroupBox6", {{"Caption", "保存excel"}, {"Left", "300"}, {"Top", "444"}, {"Width", "90"}, {"Height", "20"}}},

    // ---- history panel (shown at start-up) ----
    {"Panel5", "TPanel", "", {{"Left", "150"}, {"Top", "0"}, {"Width", "620"}, {"Height", "578"}}},
    {"PageControl1", "TPageControl", "Panel5", {{"Left", "8"}, {"Top", "4"}, {"Width", "604"}, {"Height", "140"}}, {}, {{"OnChange", "PageControl1Change"}}},
    {"ts1", "TTabSheet", "PageControl1", {{"Caption", "总记录读取   "}}},
    {"BitBtn17", "TBitBtn", "ts1", {{"Caption", "查询"}, {"Left", "10"}, {"Top", "30"}, {"Width", "80"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn17Click"}}},
    {"LabeledEdit16", "TLabeledEdit", "ts1", {{"EditLabel.Caption", "未读条数  "}, {"Left", "110"}, {"Top", "34"}, {"Width", "100"}, {"Height", "21"}, {"MaxLength", "6"}}},
    {"LabeledEdit15", "TLabeledEdit", "ts1", {{"EditLabel.Caption", "总记录条数    "}, {"Left", "230"}, {"Top", "34"}, {"Width", "100"}, {"Height", "21"}, {"MaxLength", "6"}, {"ReadOnly", "True"}}},
    {"BitBtn18", "TBitBtn", "ts1", {{"Caption", "重设未读"}, {"Left", "350"}, {"Top", "30"}, {"Width", "80"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn18Click"}}},
    {"ts2", "TTabSheet", "PageControl1", {{"Caption", "按时间段读取   "}}},
    {"Label27", "TLabel", "ts2", {{"Caption", "起始时间  "}, {"Left", "10"}, {"Top", "10"}}},
    {"DateTimePicker2", "TDateTimePicker", "ts2", {{"Left", "10"}, {"Top", "28"}, {"Width", "150"}, {"Height", "21"}}},
    {"Label28", "TLabel", "ts2", {{"Caption", "结束时间  "}, {"Left", "180"}, {"Top", "10"}}},
    {"DateTimePicker3", "TDateTimePicker", "ts2", {{"Left", "180"}, {"Top", "28"}, {"Width", "150"}, {"Height", "21"}}},
    {"BitBtn29", "TBitBtn", "ts2", {{"Caption", "查询"}, {"Left", "350"}, {"Top", "24"}, {"Width", "80"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn29Click"}}},
    {"LabeledEdit25", "TLabeledEdit", "ts2", {{"EditLabel.Caption", "记录条数     "}, {"Left", "10"}, {"Top", "78"}, {"Width", "100"}, {"Height", "21"}, {"ReadOnly", "True"}}},
    {"LabeledEdit26", "TLabeledEdit", "ts2", {{"EditLabel.Caption", "当前读取序号    "}, {"Left", "180"}, {"Top", "78"}, {"Width", "100"}, {"Height", "21"}, {"ReadOnly", "True"}}},
    {"ts3", "TTabSheet", "PageControl1", {{"Caption", "按日期读取   "}}},
    {"Label29", "TLabel", "ts3", {{"Caption", "查询日期  "}, {"Left", "10"}, {"Top", "10"}}},
    {"DateTimePicker1", "TDateTimePicker", "ts3", {{"Left", "10"}, {"Top", "28"}, {"Width", "150"}, {"Height", "21"}}},
    {"BitBtn21", "TBitBtn", "ts3", {{"Caption", "查询"}, {"Left", "180"}, {"Top", "24"}, {"Width", "80"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn21Click"}}},
    {"LabeledEdit17", "TLabeledEdit", "ts3", {{"EditLabel.Caption", "当日记录条数      "}, {"Left", "10"}, {"Top", "78"}, {"Width", "100"}, {"Height", "21"}, {"ReadOnly", "True"}}},
    {"LabeledEdit18", "TLabeledEdit", "ts3", {{"EditLabel.Caption", "当前读取序号    "}, {"Left", "180"}, {"Top", "78"}, {"Width", "100"}, {"Height", "21"}, {"ReadOnly", "True"}}},
    {"GroupBox8", "TGroupBox", "Panel5", {{"Caption", "记录数据"}, {"Left", "8"}, {"Top", "150"}, {"Width", "604"}, {"Height", "422"}}},
    {"ListBox2", "TListBox", "GroupBox8", {{"Left", "10"}, {"Top", "20"}, {"Width", "584"}, {"Height", "350"}}},
    {"BitBtn19", "TBitBtn", "GroupBox8", {{"Caption", "读取"}, {"Left", "10"}, {"Top", "382"}, {"Width", "80"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn19Click"}}},
    {"BitBtn20", "TBitBtn", "GroupBox8", {{"Caption", "清除显示"}, {"Left", "100"}, {"Top", "382"}, {"Width", "80"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn20Click"}}},
    {"CheckBox3", "TCheckBox", "GroupBox8", {{"Caption", "连续读取"}, {"Left", "196"}, {"Top", "386"}, {"Width", "90"}, {"Height", "20"}, {"Enabled", "False"}}, {}, {{"OnClick", "CheckBox3Click"}}},
    {"CheckBox6", "TCheckBox", "GroupBox8", {{"Caption", "保存excel"}, {"Left", "290"}, {"Top", "386"}, {"Width", "90"}, {"Height", "20"}, {"Enabled", "False"}}, {}, {{"OnClick", "CheckBox6Click"}}},
    {"CheckBox10", "TCheckBox", "GroupBox8", {{"Caption", "快速读取"}, {"Left", "384"}, {"Top", "386"}, {"Width", "90"}, {"Height", "20"}, {"Enabled", "False"}}},
    {"CheckBox2", "TCheckBox", "GroupBox8", {{"Caption", "保存PDF"}, {"Left", "478"}, {"Top", "386"}, {"Width", "90"}, {"Height", "20"}, {"Enabled", "False"}}, {}, {{"OnClick", "CheckBox2Click"}}},
    // Referenced by the record commands but never shown.
    {"BitBtn34", "TBitBtn", "GroupBox8", {{"Left", "500"}, {"Top", "382"}, {"Width", "80"}, {"Height", "28"}, {"Visible", "False"}}},

    // ---- TF-card panel ----
    {"Panel7", "TPanel", "", {{"Left", "150"}, {"Top", "0"}, {"Width", "620"}, {"Height", "578"}, {"Visible", "False"}}},
    {"GroupBox9", "TGroupBox", "Panel7", {{"Caption", "数据信息"}, {"Left", "8"}, {"Top", "4"}, {"Width", "604"}, {"Height", "126"}}},
    {"Label30", "TLabel", "GroupBox9", {{"Caption", "起始时间  "}, {"Left", "10"}, {"Top", "20"}}},
    {"DateTimePicker4", "TDateTimePicker", "GroupBox9", {{"Left", "10"}, {"Top", "38"}, {"Width", "120"}, {"Height", "21"}}, {}, {{"OnChange", "DateTimePicker4Change"}}},
    {"Label31", "TLabel", "GroupBox9", {{"Caption", "结束时间  "}, {"Left", "140"}, {"Top", "20"}}},
    {"DateTimePicker5", "TDateTimePicker", "GroupBox9", {{"Left", "140"}, {"Top", "38"}, {"Width", "120"}, {"Height", "21"}}, {}, {{"OnChange", "DateTimePicker5Change"}}},
    {"Label32", "TLabel", "GroupBox9", {{"Caption", "设备"}, {"Left", "270"}, {"Top", "20"}}},
    {"ComboBox19", "TComboBox", "GroupBox9", {{"Left", "270"}, {"Top", "38"}, {"Width", "70"}, {"Style", "csDropDownList"}}, {}, {{"OnChange", "ComboBox19Change"}}},
    {"Edit7", "TEdit", "GroupBox9", {{"Left", "350"}, {"Top", "38"}, {"Width", "244"}, {"Height", "21"}, {"ReadOnly", "True"}, {"Enabled", "False"}}},
    {"BitBtn28", "TBitBtn", "GroupBox9", {{"Caption", "TF卡搜索"}, {"Left", "10"}, {"Top", "80"}, {"Width", "90"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn28Click"}}},
    {"BitBtn30", "TBitBtn", "GroupBox9", {{"Caption", "导出记录"}, {"Left", "110"}, {"Top", "80"}, {"Width", "90"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn30Click"}}},
    {"CheckBox4", "TCheckBox", "GroupBox9", {{"Caption", "导出excel"}, {"Left", "210"}, {"Top", "84"}, {"Width", "90"}, {"Height", "20"}, {"Enabled", "False"}}, {}, {{"OnClick", "CheckBox4Click"}}},
    {"CheckBox7", "TCheckBox", "GroupBox9", {{"Caption", "导出PDF"}, {"Left", "310"}, {"Top", "84"}, {"Width", "90"}, {"Height", "20"}, {"Enabled", "False"}}, {}, {{"OnClick", "CheckBox7Click"}}},
    {"BitBtn31", "TBitBtn", "GroupBox9", {{"Caption", "删除文件"}, {"Left", "410"}, {"Top", "80"}, {"Width", "90"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn31Click"}}},
    {"GroupBox10", "TGroupBox", "Panel7", {{"Caption", "记录数据"}, {"Left", "8"}, {"Top", "136"}, {"Width", "604"}, {"Height", "436"}}},
    {"ListBox3", "TListBox", "GroupBox10", {{"Left", "10"}, {"Top", "20"}, {"Width", "584"}, {"Height", "370"}}},
    {"BitBtn48", "TBitBtn", "GroupBox10", {{"Caption", "清除显示"}, {"Left", "10"}, {"Top", "398"}, {"Width", "80"}, {"Height", "28"}}, {}, {{"OnClick", "BitBtn48Click"}}},

    // ---- pushed-report panel (never shown) ----
    {"Panel8", "TPanel", "", {{"Left", "150"}, {"Top", "0"}, {"Width", "620"}, {"Height", "578"}, {"Visible", "False"}}},
    {"ListBox5", "TListBox", "Panel8", {{"Left", "8"}, {"Top", "8"}, {"Width", "300"}, {"Height", "560"}}},
    {"ListBox6", "TListBox", "Panel8", {{"Left", "312"}, {"Top", "8"}, {"Width", "300"}, {"Height", "560"}}},
    // Referenced by the TF-card navigation but never shown.
    {"Panel9", "TPanel", "", {{"Left", "150"}, {"Top", "0"}, {"Width", "620"}, {"Height", "578"}, {"Visible", "False"}}},

    {"StatusBar1", "TStatusBar", "", {{"Left", "0"}, {"Top", "578"}, {"Width", "920"}, {"Height", "22"}}},

    // ---- non-visual components ----
    {"Comm1", "TComm", "",
     {{"CommName", "COM5"}, {"BaudRate", "9600"}, {"ParityCheck", "False"}, {"Outx_CtsFlow", "False"}, {"Outx_DsrFlow", "False"},
      {"DtrControl", "DtrEnable"}, {"DsrSensitivity", "False"}, {"TxContinueOnXoff", "False"}, {"Outx_XonXoffFlow", "False"},
      {"Inx_XonXoffFlow", "False"}, {"ReplaceWhenParityError", "False"}, {"IgnoreNullChar", "False"}, {"RtsControl", "RtsDisable"},
      {"XonLimit", "10"}, {"XoffLimit", "100"}, {"ByteSize", "_8"}, {"Parity", "None"}, {"StopBits", "_1"}, {"XonChar", "17"},
      {"XoffChar", "19"}, {"ReplacedChar", "0"}, {"ReadIntervalTimeout", "100"}, {"ReadTotalTimeoutMultiplier", "0"},
      {"ReadTotalTimeoutConstant", "0"}, {"WriteTotalTimeoutMultiplier", "0"}, {"WriteTotalTimeoutConstant", "0"}}},
    {"Timer1", "TTimer", "", {{"Enabled", "False"}, {"Interval", "1000"}}, {}, {{"OnTimer", "Timer1Timer"}}},
    {"Timer2", "TTimer", "", {{"Enabled", "False"}, {"Interval", "1000"}}, {}, {{"OnTimer", "Timer2Timer"}}},
    {"Timer3", "TTimer", "", {{"Enabled", "True"}, {"Interval", "1000"}}, {}, {{"OnTimer", "Timer3Timer"}}},
    {"Timer4", "TTimer", "", {{"Enabled", "False"}}},
    {"Timer5", "TTimer", "", {{"Enabled", "False"}}},
    {"Timer6", "TTimer", "", {{"Enabled", "False"}, {"Interval", "1000"}}, {}, {{"OnTimer", "Timer6Timer"}}},
    {"XLS", "TXLSSpreadsheet5", "", {{"ComponentVersion", "5.0.1a"}, {"Version", "xvExcel97"}, {"DirectRead", "False"}, {"DirectWrite", "True"}}},
    {"SPDF", "TPDFDocument", "",
     {{"AutoLaunch", "False"}, {"Compression", "ctNone"}, {"DocumentInfo.Author", "Windows 9x/NT/2000/XP User"},
      {"DocumentInfo.Creator", "PDFwrite program"}, {"DocumentInfo.Keywords", "PDFwrite"}, {"DocumentInfo.Subject", "None"},
      {"DocumentInfo.Title", "No Title"}, {"PageLayout", "plSinglePage"}, {"PageMode", "pmUseNone"}, {"ProtectionEnabled", "False"},
      {"ProtectionOptions", "[]"}, {"JPEGQuality", "80"}, {"Resolution", "72"}, {"ViewerPreferences", "[]"}, {"AutoCreateURL", "True"},
      {"OnePass", "False"}, {"Version", "v13"}, {"EMFImageAsJpeg", "False"}, {"ProtectionKeyLength", "kl40"},
      {"EmulateStandardFont", "False"}, {"ReDrawEMFFile", "True"}}},
    {"SkinData1", "TSkinData", "",
     {{"Active", "True"}, {"DisableTag", "99"},
      {"SkinControls", "[xcMainMenu,xcPopupMenu,xcToolbar,xcControlbar,xcCombo,xcCheckBox,xcRadioButton,xcProgress,xcScrollbar,"
                       "xcEdit,xcButton,xcBitBtn,xcSpeedButton,xcSpin,xcPanel,xcGroupBox,xcStatusBar,xcTab,xcTrackBar,xcSystemMenu]"},
      {"Options", "[xoPreview,xoCaptionButtonHint]"}, {"SkinStore", "(Good)"}, {"SkinFormtype", "sfMainform"}, {"Version", "5.0.0.1"},
      {"MenuUpdate", "True"}, {"MenuMerge", "False"}},
     {},
     {},
     {{"SkinStream", ConsoleSkinStream()}}},
    {"ImageList1", "TImageList", ""},
    {"PopupMenu1", "TPopupMenu", ""},
    {"N1", "TMenuItem", "PopupMenu1", {{"Caption", "串口参数"}}, {}, {{"OnClick", "N1Click"}}},
};
// clang-format on

#undef THC_ALARM_LINKS

// The status bar's panels: the even ones are fixed labels, the odd ones the console writes. Each is
// at least as wide as the longest text it shows; the last one takes the rest of the bar.
struct PanelDef {
  // The text the panel starts with, also measured for its width. An entry's position in
  // kStatusPanels becomes the index of its panel, because BuildMainForm appends them in order.
  // Inserting an entry in the middle shifts the index of those after it, and code that writes a
  // panel by number would then overwrite a label.
  const char* text;
  // Lower bound in pixels, not the final width: BuildMainForm widens the panel when a measured
  // text plus kPanelPadding needs more. With 60 here, a text of 48 pixels needs 58 and the panel
  // stays at 60, while a text of 75 needs 85 and the panel gets 85.
  int width;
  // Texts the panel may show later, used here for measuring and not for display. A status text
  // that is written elsewhere but not listed here has no room reserved and can be cut off when it
  // is the longest. Entries with rows of nines reserve room for changing numbers: 缺失记录999999条 fits
  // a count of six digits, 99999/99999 a progress of five digits on each side. With an empty list,
  // the panel's own text and the minimum decide.
  std::vector<const char*> shows;
};
// clang-format off
const PanelDef kStatusPanels[] = {
    {"端口状态：", 60, {}},
    {"", 60, {"打开", "关闭", "检测中", "error", "设备接入", "设备移出", "TF卡插入"}},
    {"模式：", 40, {}},
    {"", 60, {"参数设置", "告警记录", "历史记录", "TF卡导出"}},
    {"通讯状态：", 60, {}},
    {"", 60, {"该版本不支持", "功能码错误", "无未读记录", "无记录数据", "正在检查...", "正在清除...", "正在设置...",
              "正在搜索", "设备247", "缺失记录999999条", "正在补读缺失记录 99999/99999"}},
    {"统计：", 40, {}},
    {"", 50, {}},
};
// clang-format on
// Room beside a panel's text: its borders and the text's margins.
constexpr int kPanelPadding = 10;

// The glyph of each glyph button, by what the button does (assets/images, drawn by tools/image-gen).
struct GlyphDef {
  // Component name as spelled in kForm. It has to name a TBitBtn: the lookup casts to that class
  // and treats a missing component and one of another class alike, as an error that ends the
  // build.
  const char* button;
  // Image name handed to FormImage, without folder or extension. Buttons may share an image, as
  // BitBtn6, BitBtn7, BitBtn8 and BitBtn45 share the clock; each use decodes the image afresh, so
  // no bitmap is shared between buttons.
  const char* image;
};
// Pictures are joined to buttons here and not in kForm, so a new glyph button needs an entry in
// both tables. BitBtn34, which starts hidden and has no caption, is the one TBitBtn of kForm
// without an entry. The order has no effect, since each entry is looked up on its own.
const GlyphDef kGlyphs[] = {
    {"BitBtn9", "settings"},    {"BitBtn11", "history"},   {"BitBtn10", "alarm"},     {"BitBtn22", "card"},
    {"BitBtn2", "connect"},     {"BitBtn3", "disconnect"}, {"BitBtn37", "search"},    {"BitBtn41", "record_on"},
    {"BitBtn42", "record_off"}, {"BitBtn43", "alarm"},     {"BitBtn44", "alarm_off"}, {"BitBtn33", "delete"},
    {"BitBtn12", "sleep"},      {"BitBtn23", "live"},      {"BitBtn49", "settings"},  {"BitBtn1", "read"},
    {"BitBtn6", "clock"},       {"BitBtn7", "clock"},      {"BitBtn8", "clock"},      {"BitBtn45", "clock"},
    {"BitBtn4", "read"},        {"BitBtn5", "save"},       {"BitBtn13", "search"},    {"BitBtn14", "reset"},
    {"BitBtn15", "read"},       {"BitBtn16", "clear"},     {"BitBtn17", "search"},    {"BitBtn18", "reset"},
    {"BitBtn19", "read"},       {"BitBtn20", "clear"},     {"BitBtn21", "search"},    {"BitBtn29", "search"},
    {"BitBtn28", "search"},     {"BitBtn30", "export"},    {"BitBtn31", "delete"},    {"BitBtn48", "clear"},
};

// Fetches the bytes of a named image and decodes them as a BMP into a bitmap that belongs to the
// caller. The icon, the tool button, the two side images and the glyph loop all go through here,
// so a wrong image name gives the same kind of error wherever it is used.
platform::gdi::Bitmap FormImage(const char* name) {
  const auto bytes = ImageAsset(name);
  // An empty result counts as an unknown name. The test comes before decoding so that the message
  // can carry the image name; read_bmp receives only bytes and could not say which image was at
  // fault.
  if (bytes.empty()) throw pc::EComponentError(std::string("Form images: no image ") + name);
  return platform::gdi::read_bmp(bytes);
}

// The window's icon from the "app" image, its bottom-left colour transparent. Made once and kept
// for the program's life: the form does not own its icon.
platform::gdi::HICON WindowIcon() {
  namespace gdi = platform::gdi;
  // A function-local static: the lambda runs on the first call, and C++ guarantees a single
  // initialisation even when threads meet here. If the lambda throws, the static stays
  // uninitialised and the next call tries again. Later calls return the same handle, so no caller
  // may destroy it.
  static const gdi::HICON icon = [] {
    const gdi::Bitmap picture = FormImage("app");
    // Row 0 is the top, so height - 1 is the bottom row: a picture of 32 by 32 is sampled at (0,
    // 31). The colour found there becomes the transparent one, which means the corner must be
    // background. If the drawing reached into that corner, its own colour would vanish from the
    // icon.
    const gdi::Pixel clear = picture.pixel(0, picture.height() - 1);
    // An icon is made of two bitmaps, a one-bit mask that says where the background shows through
    // and a colour bitmap with the drawing. Both take their size from the picture, so every x and
    // y of the loop is valid in all three.
    gdi::Bitmap mask(picture.width(), picture.height(), gdi::PixelFormat::k1bit);
    gdi::Bitmap colour(picture.width(), picture.height(), gdi::PixelFormat::k32bit);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        // The comparison is exact and ignores position. Areas enclosed by the drawing turn
        // transparent too if they have the corner's colour, while a blended edge pixel that
        // differs from it by a single step stays opaque.
        const bool transparent = picture.pixel(x, y) == clear;
        // Drawing an icon ANDs the screen with the mask and then XORs the colour bitmap onto it.
        // White is 1 in the mask: screen AND 1, XOR 0, leaves the screen as it was. Black is 0:
        // screen AND 0, XOR colour, gives the picture's colour.
        mask.set_pixel(x, y, transparent ? gdi::kWhitePixel : gdi::kBlackPixel);
        // The zero at transparent points matters, because the mask keeps the screen there and the
        // XOR still happens. If the background colour were left in, a white channel of 0xFF over a
        // white screen of 0xFF would give 0x00, and the icon would show a black surround instead
        // of none.
        colour.set_pixel(x, y, transparent ? 0 : picture.pixel(x, y));
      }
    gdi::ICONINFO info;
    // Both pixel buffers are moved away in these two calls, so mask and colour must not be used
    // afterwards. What comes back are GDI handles, which this function has to release itself.
    info.hbmMask = gdi::CreateBitmapFromPixels(std::move(mask));
    info.hbmColor = gdi::CreateBitmapFromPixels(std::move(colour));
    const gdi::HICON made = gdi::CreateIconIndirect(&info);
    // CreateIconIndirect makes its own copies of the two bitmaps and leaves the originals with the
    // caller. They are deleted before the result is checked, so they are freed when the icon fails
    // as well; with the throw placed above these lines, both handles would leak.
    gdi::DeleteObject(info.hbmMask);
    gdi::DeleteObject(info.hbmColor);
    // A null handle must not reach the static. It would be kept there for good, and each later
    // call would return it without trying again.
    if (!made) throw pc::EComponentError("Form images: the window icon cannot be made");
    return made;
  }();
  return icon;
}

}  // namespace

// Turns f into the working main window. The order matters: class registration, creation from
// kForm, binding of the pointers, then the settings that need live components. Nothing is rolled
// back, so after an exception f is only partly built and should not be shown. The handlers
// installed here keep a reference to f, so the form must stay at its address for as long as events
// can arrive.
void BuildMainForm(Tform1& f) {
  // kForm names its classes as text, such as TBitBtn or TPDFDocument. They have to be known under
  // those names before BuildForm creates the first component.
  RegisterConsoleComponentClasses();
  // Wraps a method of the form as a callable that takes the sender. The method pointer fn is
  // captured by value, so each closure has its own. f is a reference itself, and capturing it by
  // reference leads to the form and not to this function's parameter, which is why the closures
  // still work after BuildMainForm has returned.
  auto bind = [&f](auto fn) { return [&f, fn](pc::TObject* s) { (f.*fn)(s); }; };
  // The keys are the handler names used in kForm's event links, and the method behind a key may be
  // called something else. Image2Click and Label8Click both lead to OpenDataFolder, and the double
  // clicks of LabeledEdit27 and LabeledEdit28 both lead to RevealCalibration, which can tell them
  // apart by the sender. Clicks, changes and timer ticks share the signature with a single sender,
  // so one table serves them all. A new handler name in kForm needs a row here.
  const pc::HandlerTable handlers = {
      {"FormCreate", bind(&Tform1::FormCreate)},
      {"Image2Click", bind(&Tform1::OpenDataFolder)},
      {"Label8Click", bind(&Tform1::OpenDataFolder)},
      {"Image1Click", bind(&Tform1::Image1Click)},
      {"lbl1Click", bind(&Tform1::lbl1Click)},
      {"BitBtn9Click", bind(&Tform1::BitBtn9Click)},
      {"BitBtn10Click", bind(&Tform1::BitBtn10Click)},
      {"BitBtn11Click", bind(&Tform1::BitBtn11Click)},
      {"BitBtn22Click", bind(&Tform1::BitBtn22Click)},
      {"ToolButton1Click", bind(&Tform1::ToolButton1Click)},
      {"N1Click", bind(&Tform1::N1Click)},
      {"BitBtn2Click", bind(&Tform1::BitBtn2Click)},
      {"BitBtn3Click", bind(&Tform1::BitBtn3Click)},
      {"BitBtn37Click", bind(&Tform1::BitBtn37Click)},
      {"BitBtn1Click", bind(&Tform1::BitBtn1Click)},
      {"BitBtn4Click", bind(&Tform1::BitBtn4Click)},
      {"BitBtn5Click", bind(&Tform1::BitBtn5Click)},
      {"BitBtn6Click", bind(&Tform1::BitBtn6Click)},
      {"BitBtn7Click", bind(&Tform1::BitBtn7Click)},
      {"BitBtn8Click", bind(&Tform1::BitBtn8Click)},
      {"BitBtn45Click", bind(&Tform1::BitBtn45Click)},
      {"BitBtn41Click", bind(&Tform1::BitBtn41Click)},
      {"BitBtn42Click", bind(&Tform1::BitBtn42Click)},
      {"BitBtn43Click", bind(&Tform1::BitBtn43Click)},
      {"BitBtn44Click", bind(&Tform1::BitBtn44Click)},
      {"BitBtn33Click", bind(&Tform1::BitBtn33Click)},
      {"BitBtn12Click", bind(&Tform1::BitBtn12Click)},
      {"BitBtn23Click", bind(&Tform1::BitBtn23Click)},
      {"BitBtn49Click", bind(&Tform1::BitBtn49Click)},
      {"BitBtn13Click", bind(&Tform1::BitBtn13Click)},
      {"BitBtn14Click", bind(&Tform1::BitBtn14Click)},
      {"BitBtn15Click", bind(&Tform1::BitBtn15Click)},
      {"BitBtn16Click", bind(&Tform1::BitBtn16Click)},
      {"CheckBox5Click", bind(&Tform1::CheckBox5Click)},
      {"BitBtn17Click", bind(&Tform1::BitBtn17Click)},
      {"BitBtn18Click", bind(&Tform1::BitBtn18Click)},
      {"BitBtn21Click", bind(&Tform1::BitBtn21Click)},
      {"BitBtn29Click", bind(&Tform1::BitBtn29Click)},
      {"BitBtn19Click", bind(&Tform1::BitBtn19Click)},
      {"BitBtn20Click", bind(&Tform1::BitBtn20Click)},
      {"CheckBox3Click", bind(&Tform1::CheckBox3Click)},
      {"CheckBox6Click", bind(&Tform1::CheckBox6Click)},
      {"CheckBox2Click", bind(&Tform1::CheckBox2Click)},
      {"PageControl1Change", bind(&Tform1::PageControl1Change)},
      {"BitBtn28Click", bind(&Tform1::BitBtn28Click)},
      {"ComboBox19Change", bind(&Tform1::ComboBox19Change)},
      {"DateTimePicker4Change", bind(&Tform1::DateTimePicker4Change)},
      {"DateTimePicker5Change", bind(&Tform1::DateTimePicker5Change)},
      {"BitBtn30Click", bind(&Tform1::BitBtn30Click)},
      {"BitBtn31Click", bind(&Tform1::BitBtn31Click)},
      {"BitBtn48Click", bind(&Tform1::BitBtn48Click)},
      {"CheckBox4Click", bind(&Tform1::CheckBox4Click)},
      {"CheckBox7Click", bind(&Tform1::CheckBox7Click)},
      {"LabeledEdit27DblClick", bind(&Tform1::RevealCalibration)},
      {"LabeledEdit28DblClick", bind(&Tform1::RevealCalibration)},
      {"Timer1Timer", bind(&Tform1::Timer1Timer)},
      {"Timer2Timer", [](pc::TObject*) {}},  // runs during continuous reading and does nothing
      {"Timer3Timer", bind(&Tform1::Timer3Timer)},
      {"Timer6Timer", bind(&Tform1::Timer6Timer)},
  };
  // Positions are relative to the parent, and the columns meet without gaps: Panel1 covers 0 to
  // 150, the middle panels 150 to 770 (150 + 620), Panel3 770 to 920, and StatusBar1 begins at
  // 578, where the panels end. The middle panels lie on the same rectangle, so only one of them
  // should be visible at a time. Panel5 is the one without Visible set to False and is therefore
  // the view at start-up.
  pc::BuildForm(f, std::span<const ComponentDef>(kForm), handlers);

  // Fills one pointer of the form from a component name. slot refers to the member itself, and the
  // member's declared type sets the class that is expected: for a member of type TLabeledEdit*, T
  // becomes TLabeledEdit. When the declaration of a member changes, the check changes with it.
  auto find = [&f](auto*& slot, const char* name) {
    using T = std::remove_reference_t<decltype(*slot)>;
    // The cast gives null when no component was found and also when the one found is of an
    // unrelated class, so one test covers both. A static_cast would let the second case through,
    // and the wrong class would only show later as damaged memory. A component of a derived class
    // is accepted.
    slot = dynamic_cast<T*>(f.FindComponent(name));
    // Stops at the first name that does not fit and puts it in the message. Failing here, during
    // the build, keeps a mistake in the table from becoming a null pointer in some event handler
    // much later.
    if (!slot) throw pc::EComponentError(std::string("Form table: ") + name + " missing or of another kind");
  };
// #name turns the member's name into the lookup text: an entry named Label9 becomes find(f.Label9,
// "Label9"). Member and component must therefore be spelled exactly alike. The type argument is
// not used, because find takes the class from the member.
#define THC_BIND(type, name) find(f.name, #name);
  // Expands to one lookup for each control in the list. The rest of the function dereferences
  // pointers such as f.StatusBar1 and f.ToolButton1, so it has to stay below the bindings.
  THC_CONTROLS(THC_BIND)
#undef THC_BIND
  find(f.Comm1, "Comm1");
  // These non-visual components are bound by direct calls, with the name written once as a member
  // and once as text. The compiler cannot compare the two, so they have to be changed together,
  // along with the entry in kForm.
  find(f.SkinData1, "SkinData1");
  find(f.XLS, "XLS");
  find(f.SPDF, "SPDF");

  // A scratch bitmap that supplies a canvas for measuring text before the window has been painted.
  // It is never displayed and is gone when the function returns.
  pc::TBitmap measure;
  // One pixel is enough: the width of a text depends on the font, not on the size of the bitmap it
  // is measured on, and nothing is drawn.
  measure.SetSize(1, 1);
  // Measured widths hold only for the font they were measured in, so the canvas takes over the
  // status bar's font first. If that font changes later, the panels keep the widths worked out
  // here and would have to be measured again.
  measure.Canvas().Font.Assign(f.StatusBar1->Font);
  for (const PanelDef& p : kStatusPanels) {
    // The padding is added to the text and not to the minimum, so p.width has to include borders
    // and margins already. A label that measures 56 with a minimum of 60 gives max(60, 56 + 10) =
    // 66, not 70.
    int width = std::max(p.width, measure.Canvas().TextWidth(p.text) + kPanelPadding);
    // A running maximum, so the order of the texts does not matter and the width never shrinks. If
    // the longest text of a panel with minimum 60 measures 170 pixels, 170 + 10 = 180 wins and the
    // shorter ones change nothing. With no texts listed, the loop is skipped and the width from
    // the line above stands.
    for (const char* t : p.shows) width = std::max(width, measure.Canvas().TextWidth(t) + kPanelPadding);
    // Panels are appended in table order, which fixes their indexes. The loop must run once per
    // status bar, as a second run would add a second set behind the first.
    f.StatusBar1->AddPanel(width).SetText(p.text);
  }
  // Every date picker of the form stores 2014-04-08 17:11:27.828.
  for (pc::TDateTimePicker* d : std::initializer_list<pc::TDateTimePicker*>{
           f.DateTimePicker1, f.DateTimePicker2, f.DateTimePicker3, f.DateTimePicker4, f.DateTimePicker5}) {
    // kForm gives the pickers a position and size but no date, so they are set here. All of them
    // receive the same value, which means that both start and end pairs, DateTimePicker2 with
    // DateTimePicker3 and DateTimePicker4 with DateTimePicker5, begin as a range whose two ends
    // are equal.
    d->SetDateTime(core::LocalTime{2014, 4, 8, 17, 11, 27, 828, 2});
  }
  // Passes on a shared handle. Another form built in the same process would get the same icon, so
  // a form that is destroyed must leave it alone.
  f.SetIcon(WindowIcon());
  // A link between two components is a pointer, which the texts in kForm cannot express, so it is
  // set here once both exist. ToolButton1 has the style tbsDropDown, whose arrow opens this menu;
  // its item N1, 串口参数, leads to N1Click.
  f.ToolButton1->DropdownMenu = f.PopupMenu1;
  // The tool button's image, its bottom-left colour transparent as the glyphs'.
  const platform::gdi::Bitmap connect_picture = FormImage("connect");
  // The decoded picture is kept in a variable beside this TBitmap because it is needed twice: as
  // the source of the image and for reading the corner colour that Add takes as its mask.
  pc::TBitmap connect;
  connect.Assign(connect_picture);
  // This has to be the first image in the list: ToolButton1 has ImageIndex 0 in kForm, and the
  // list counts from 0. Adding another picture ahead of it would put the wrong image on the
  // button. The mask is expected as a COLORREF, while the picture holds its own pixel type, hence
  // the conversion.
  f.ImageList1->Add(connect,
                    platform::gdi::colorref_from_pixel(connect_picture.pixel(0, connect_picture.height() - 1)));
  // The ImageIndex of a tool button refers to the list of its toolbar. Without this link the
  // number points nowhere and ToolButton1 shows its caption alone.
  f.ToolBar1->Images = f.ImageList1;
  // Image1 belongs to the help label in the right column and Image2 to the label 记录文件 in the left
  // one. The pairs hold copies of the pointers, so changing image inside the loop acts on the
  // form's own components.
  for (auto [image, name] : {std::pair{f.Image1, "help"}, std::pair{f.Image2, "data"}}) {
    image->Picture.Assign(FormImage(name));
    // Lets the panel show through around the drawing. Panel1 and Panel3 have the colour 16777215,
    // which is 0xFFFFFF, white; without transparency each picture would be drawn as a full
    // rectangle in its own background colour.
    image->Transparent = true;
  }
  for (const GlyphDef& g : kGlyphs) {
    // The table holds names, so the button is found by name again and not through a member of f.
    // As in find, the cast gives null for a missing component and for one that is not a TBitBtn.
    auto* button = dynamic_cast<pc::TBitBtn*>(f.FindComponent(g.button));
    // Reached when a button was renamed or removed in kForm but kept in kGlyphs. The message names
    // the button, whereas an unknown image is reported by FormImage under the image's name.
    if (!button) throw pc::EComponentError(std::string("Form images: no glyph button ") + g.button);
    // No transparent colour is passed: a glyph takes it from its bottom-left pixel. An image meant
    // for a button therefore needs plain background in that corner, the same rule as for the
    // window icon and the tool button.
    button->SetGlyph(FormImage(g.image));
  }
  // FormClose takes a second argument, so it does not fit the handler table with its single sender
  // and is assigned directly. The close action travels by reference through the lambda; passed by
  // value, a change made by FormClose would be lost and the form would close with the default
  // action.
  f.OnClose = [&f](pc::TObject* s, pc::TCloseAction& a) { f.FormClose(s, a); };
  // Windows sends WM_DEVICECHANGE when hardware arrives or leaves, such as a serial adapter or a
  // card. It is a window message and not a component event, so it bypasses kForm and the handler
  // table. It is hooked up at the end, when the pointers that DeviceChange can reach through f are
  // already bound.
  f.SetMessageHandler(platform::win::WM_DEVICECHANGE, [&f](pc::TMessage& m) { f.DeviceChange(m); });
}

}  // namespace console
