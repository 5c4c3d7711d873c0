;redcode-94
;name    Two Minds
;author  The Zun developers
; A P-space switcher: it keeps the plan it played in cell 1 of its P-space,
; and cell 0 tells it how the last round ended (0 when it lost). After a
; loss it changes plans; after a win, a draw, or in the first round it
; plays the same plan again. Plan 0 is an imp, plan 1 a bomber that drops
; a DAT on every fourth word.
;assert PSPACESIZE >= 2

        PIN    1994
plan    EQU    1                  ; the P-space cell that holds the plan

result  DAT    0, 0
choice  DAT    0, 0
start   LDP.AB #0, result         ; how the last round ended
        LDP.AB #plan, choice      ; and which plan was played
        JMN.B  keep, result       ; not lost: keep it
        ADD.AB #1, choice         ; lost: the other plan
keep    MOD.AB #2, choice
        STP.B  choice, #plan      ; remembered for the next round
        JMN.B  bomber, choice

imp     MOV.I  0, 1               ; plan 0

bomber  ADD.AB #4, target         ; plan 1
        MOV.I  target, @target
        JMP    bomber
target  DAT    #0, #4

        END    start
